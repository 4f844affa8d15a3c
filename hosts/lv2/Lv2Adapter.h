// Runs an au::AudioUnitBase as an LV2 plug-in: ports, host blocks in unit-sized chunks, atom MIDI, state.
#pragma once

#include "platform/au/AudioUnitBase.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace k72lv2 {

// Where a plug-in's ports are. Ports absent from the plug-in are nullopt.
struct PortMap {
  std::uint32_t control = 0;  // the unit's parameter at address 0
  std::optional<std::uint32_t> audioInLeft;
  std::optional<std::uint32_t> audioInRight;  // may stay unconnected: the left input then feeds both
  std::optional<std::uint32_t> midiIn;        // an atom sequence of MIDI events
  std::uint32_t audioOutLeft = 0;
  std::uint32_t audioOutRight = 0;
};

// A key of the unit's saved state and the URI it is stored under in the host's state.
struct StateKey {
  std::string key;
  std::string uri;
};

// True when bytes can travel as an LV2 text atom: valid UTF-8 without NUL characters.
bool isPlainText(const au::Bytes& bytes);

class Adapter {
 public:
  // Most MIDI events taken from one host block; later events of the same block are dropped.
  static constexpr std::size_t maxEvents = 1024;

  // Sets every bus of the unit to the host's rate and takes the host's features. Returns null when
  // the unit takes MIDI but the host gives no urid:map, or when the unit rejects the rate.
  static std::unique_ptr<Adapter> create(std::unique_ptr<au::AudioUnitBase> unit, const PortMap& ports,
                                         std::vector<StateKey> stateKeys, double sampleRate,
                                         const LV2_Feature* const* features);
  ~Adapter();

  au::AudioUnitBase& unit() { return *unit_; }

  void connectPort(std::uint32_t port, void* data);
  // Allocates the unit's render resources; when that fails, run outputs silence.
  void activate();
  void deactivate();
  // Renders n frames in chunks of at most the unit's maximum frames; every MIDI event of the block
  // goes with the first chunk. Real-time safe.
  void run(std::uint32_t n);

  // Stores the unit's state keys: bytes as text when plain text, else as a chunk; flags as bools.
  // Needs urid:map (LV2_STATE_ERR_NO_FEATURE without it: nothing is saved).
  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
  // Hands whatever keys the host kept back to the unit; missing or odd-typed ones are left out.
  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

 private:
  struct Urids {
    LV2_URID atomString = 0, atomChunk = 0, atomBool = 0, atomInt = 0, atomLong = 0, atomFloat = 0, atomDouble = 0,
             atomSequence = 0, midiEvent = 0;
    std::vector<LV2_URID> keys;
  };

  Adapter(std::unique_ptr<au::AudioUnitBase> unit, const PortMap& ports, std::vector<StateKey> stateKeys,
          LV2_URID_Map* map);
  const au::RenderEvent* collectEvents();
  au::Status pullInput(std::uint32_t frames, au::AudioBufferList& inputs) const;
  void silence(std::uint32_t from, std::uint32_t n);

  std::unique_ptr<au::AudioUnitBase> unit_;
  PortMap ports_;
  std::vector<StateKey> stateKeys_;
  LV2_URID_Map* map_;
  Urids urids_;
  const au::RenderFunction* render_ = nullptr;
  au::PullInputFunction pull_;
  std::vector<void*> portData_;
  float lastControl_ = 0.0f;
  bool controlSent_ = false;
  std::uint32_t offset_ = 0;  // the chunk's first frame within the host block
  double sampleTime_ = 0.0;
  std::array<au::RenderEvent, maxEvents> events_{};
};

}  // namespace k72lv2

// Runs an au::AudioUnitBase as an LV2 plug-in: ports, host blocks split into unit-sized chunks and at
// every MIDI event, state, and the state-changed notice.
#pragma once

#include "platform/au/AudioUnitBase.h"

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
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
  std::optional<std::uint32_t> notifyOut;  // an atom sequence to the host (state:StateChanged)
};

// A key of the unit's saved state and the URI it is stored under in the host's state.
struct StateKey {
  std::string key;
  std::string uri;
};

// True when bytes can travel as an LV2 text atom: valid UTF-8 without NUL characters.
bool isPlainText(const au::Bytes& bytes);

// Writes one line to the host's log:log when the features hold one, else to the system log.
void logError(const LV2_Feature* const* features, const std::string& line);

class Adapter {
 public:
  // Most MIDI events handed to the unit in one render call. The unit turns one message into at
  // most six string commands and plays a queue of 64 each call, so a batch never overflows it;
  // more events on one frame go in further calls of no frames at that frame.
  static constexpr std::size_t eventsPerCall = 8;

  // Sets every bus of the unit to the host's rate and takes the host's features. Returns null when
  // the unit takes MIDI but the host gives no urid:map, or when the unit rejects the rate.
  static std::unique_ptr<Adapter> create(std::shared_ptr<au::AudioUnitBase> unit, const PortMap& ports,
                                         std::vector<StateKey> stateKeys, double sampleRate,
                                         const LV2_Feature* const* features);
  ~Adapter();

  au::AudioUnitBase& unit() { return *unit_; }
  // The unit, shared with a UI in the same process that reaches this adapter through instance-access: the
  // UI keeps it while the faceplate shows it.
  std::shared_ptr<au::AudioUnitBase> sharedUnit() const { return unit_; }

  void connectPort(std::uint32_t port, void* data);
  // Allocates the unit's render resources. Nothing escapes: when that fails (an error, memory
  // running out), the failure is logged and run outputs silence.
  void activate();
  void deactivate();
  // Renders n frames: split at every MIDI event's frame, so each event acts on its own sample, and
  // into chunks of at most the unit's maximum frames. No event is dropped; events of a run(0) play
  // at once, sounding from the next frames rendered. Real-time safe.
  void run(std::uint32_t n);

  // Asks the next run to tell the host that the unit's state changed (any thread).
  void markStateChanged() { stateChanged_.store(true, std::memory_order_relaxed); }

  // Stores the unit's state keys: bytes as text when plain text, else as a chunk; flags as bools.
  // Needs urid:map (LV2_STATE_ERR_NO_FEATURE without it: nothing is saved).
  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
  // Hands whatever keys the host kept back to the unit; missing or odd-typed ones are left out.
  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

 private:
  struct Urids {
    LV2_URID atomString = 0, atomChunk = 0, atomBool = 0, atomInt = 0, atomLong = 0, atomFloat = 0, atomDouble = 0,
             atomSequence = 0, midiEvent = 0, stateChanged = 0;
    std::vector<LV2_URID> keys;
  };

  Adapter(std::shared_ptr<au::AudioUnitBase> unit, const PortMap& ports, std::vector<StateKey> stateKeys,
          LV2_URID_Map* map, const LV2_Feature* const* features);
  // Renders frames [from, to) of the host block, the batched events acting on frame `from`; with
  // from == to, a call of no frames that only plays them.
  void renderSpan(std::uint32_t from, std::uint32_t to, std::size_t eventCount);
  void writeNotifications();
  au::Status pullInput(std::uint32_t frames, au::AudioBufferList& inputs) const;
  void silence(std::uint32_t from, std::uint32_t n);

  std::shared_ptr<au::AudioUnitBase> unit_;
  PortMap ports_;
  std::vector<StateKey> stateKeys_;
  LV2_URID_Map* map_;
  Urids urids_;
  const au::RenderFunction* render_ = nullptr;
  au::PullInputFunction pull_;
  std::vector<void*> portData_;
  float lastControl_ = 0.0f;
  bool controlSent_ = false;
  LV2_Log_Log* log_ = nullptr;  // the host's log, when it gave one
  LV2_Atom_Forge forge_{};
  std::atomic<bool> stateChanged_{false};
  std::uint32_t offset_ = 0;  // the chunk's first frame within the host block
  double sampleTime_ = 0.0;
  std::array<au::RenderEvent, eventsPerCall> events_{};
};

}  // namespace k72lv2

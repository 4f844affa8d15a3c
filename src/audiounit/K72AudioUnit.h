// The K-72 audio unit: effect, guitar or bass; buses, the input parameter, saved state, rigs, render.
#pragma once

#include "platform/au/AudioUnitBase.h"
#include "platform/foundation/Executor.h"
#include "platform/foundation/Paths.h"
#include "src/audiounit/LoadedIR.h"
#include "src/rig/Rig.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace k72 {

class RenderState;
class RigMirror;
class RigStore;

// The render thread's state lives behind a pointer (RenderState.h), so that code holding the unit compiles
// without the chain's kernels.
class K72AudioUnit final : public au::AudioUnitBase {
 public:
  // Subtypes that make the instrument a bass.
  static constexpr au::FourCharCode bassSubtype = au::fourCC("k72b");
  static constexpr au::FourCharCode siblingBassSubtype = au::fourCC("t8bs");
  static constexpr std::uint32_t maxFrames = 4096;
  static constexpr double defaultRate = 48000.0;
  // The rates the unit renders at; hosts asking for others are refused.
  static constexpr double minRate = 8000.0;
  static constexpr double maxRate = 384000.0;
  static bool supportsRate(double rate) { return rate >= minRate && rate <= maxRate; }

  // Saved-state keys.
  static constexpr const char* rigKey = "k72.rig";
  static constexpr const char* bassSpeakerKey = "k72.bassSpeaker";

  // What allocation reaches outside the unit.
  struct Services {
    fnd::Bundle bundle;                                              // the built-in cabinets
    std::function<std::optional<std::filesystem::path>()> irFolder;  // the player's impulse responses
    RigStore* store = nullptr;                                       // the shared rig store; null: none
    fnd::Executor* mirrorExecutor = nullptr;  // where the mirror runs; null: its own serial queue
    double irWait = 1.5;                      // seconds allocation waits for the player's files

    // The process's services: the given bundle, the app group's "IRs" folder, the shared store.
    static Services standard(fnd::Bundle bundle = fnd::Bundle::main());
  };

  // Effect, or instrument for the 'aumu' type (a bass for the bass subtypes). Stereo buses at
  // 48 kHz, at most 4096 frames a call. Throws au::Error from the base or a bus.
  explicit K72AudioUnit(const au::ComponentDescription& description, std::uint32_t options = 0,
                        Services services = Services::standard());
  ~K72AudioUnit() override;

  au::BusArray& inputBusses() override { return inBusses_; }
  au::BusArray& outputBusses() override { return outBusses_; }
  double tailTime() const override { return 10.0; }

  // The base's entries plus "k72.rig" (the rig's JSON, or the undecodable bytes last restored) and
  // "k72.bassSpeaker". Safe while rendering and while another thread applies rigs.
  au::StateDict fullState() const override;
  // Reads "k72.rig" leniently and applies it; bytes that do not read as a rig are kept and saved
  // back unchanged, and the sound stays. "k72.bassSpeaker" is not restored: the flag stays what the
  // variant made it (on for the bass, off for the others).
  void setFullState(const std::optional<au::StateDict>& state) override;

  // Prepares the chain for the output rate, loads the impulse responses and gives the chain the
  // unit's rig. A unit that never held a rig of its own (none restored or applied) starts from the
  // rig store's current rig, when the store holds one; a rig the host restored stays. Then starts
  // the mirror and makes the pull buffer. Throws au::Error from the base or for a rate outside
  // 8 to 384 kHz, and std::bad_alloc when memory runs out; the unit is then left deallocated.
  void allocateRenderResources() override;
  void deallocateRenderResources() override;

  // Makes `rig` the unit's rig and the sound (within 16 samples), then calls the hook.
  void applyRig(const Rig& rig);
  // Called with every applied rig, on the applying thread.
  void setOnRigApplied(std::function<void(const Rig&)> hook);
  // Called, on the applying thread, after applyRig or the mirror (a rig stored by another app) changed
  // the unit's rig: what the unit saves changed without the host's doing. Not for a rig the unit
  // already held, nor for state the host restores.
  void setOnStateChanged(std::function<void()> hook);

  // Copies, safe from any thread.
  Rig rig() const;
  std::optional<au::Bytes> unread() const;
  std::vector<LoadedIR> loadedIRs() const;
  int irCountLoaded() const;

  const std::shared_ptr<RenderState>& state() const { return state_; }
  bool isInstrument() const;
  bool isBass() const;

  // The app group's "IRs" folder, looked up when called; nothing when the container is unavailable.
  static std::optional<std::filesystem::path> sharedIRFolder();

 protected:
  au::RenderFunction makeRenderFunction() override;

 private:
  // The mirror's way in: the stored rig becomes the unit's rig, and the host is told when it changed.
  void applyStoredRig(const Rig& rig);
  // Makes `rig` the unit's rig and calls the hooks; the state-changed hook only when `tellHost`.
  void install(const Rig& rig, bool tellHost);

  Services services_;
  std::shared_ptr<au::Bus> inputBus_;
  std::shared_ptr<au::Bus> outputBus_;
  au::BusArray inBusses_;
  au::BusArray outBusses_;
  const std::shared_ptr<RenderState> state_;
  std::unique_ptr<RigMirror> mirror_;

  // Guards the rig, the unread bytes, the loaded responses and the hook; never taken by the render.
  mutable std::mutex guard_;
  Rig rig_;
  std::optional<au::Bytes> unread_;
  int irCountLoaded_ = 0;
  std::vector<LoadedIR> loadedIRs_;
  std::function<void(const Rig&)> onRigApplied_;
  std::function<void()> onStateChanged_;
  bool ownsRig_ = false;  // a rig was restored, applied or taken from the store at an allocation
};

}  // namespace k72

// The controller's view of the engine: the unit (held weakly), the blocks its render state shares,
// the idle input ring and tape, and the microphone and input-channel settings.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace k72 {

// Declared only: a screen that reads one of these includes its header, and none compiles the unit's kernels.
class K72AudioUnit;
class RigParams;
class MeterBank;
class StringBank;
class InputRing;
class TapeCore;
class SessionSpool;

class RigBackend {
 public:
  virtual ~RigBackend() = default;

  // The unit, or nothing once it is gone.
  virtual std::shared_ptr<K72AudioUnit> au() const = 0;
  // The render state's own blocks, shared with the render thread.
  virtual RigParams& heldParams() const = 0;
  virtual MeterBank& heldMeters() const = 0;
  virtual StringBank& heldStrings() const = 0;
  virtual InputRing& idleRing() = 0;
  virtual TapeCore& idleTape() = 0;
  // The long recording of the idle tape, kept beside it.
  virtual SessionSpool& sessionSpool() = 0;

  // A copy of the controller's microphone switch.
  virtual bool micAllowed() const = 0;
  virtual void setMicAllowed(bool allowed) = 0;
  // A copy of the controller's input-channel mask (1 to 3).
  virtual int inputMask() const = 0;
  virtual void setInputMask(int mask) = 0;
  // A copy of the controller's MIDI switch (the dock's MIDI lamp outside a host), for the app's audio thread:
  // while it is off the app plays no MIDI input.
  virtual const std::atomic<bool>& midiOn() const = 0;
  virtual void setMidiOn(bool on) = 0;
  // Called when the audio route changes (nothing calls it inside the unit).
  virtual const std::function<void()>& onRouteChange() const = 0;
  virtual void setOnRouteChange(std::function<void()> action) = 0;
};

}  // namespace k72

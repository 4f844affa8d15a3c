// The engine backend over the K-72 audio unit: the unit held weakly, its render state's parameter
// block, meters and strings, and an input ring and a tape that only the standalone player fills.
#pragma once

#include <memory>

#include "src/audiounit/TapeCore.h"
#include "src/controller/InputRing.h"
#include "src/controller/RigBackend.h"
#include "src/tape/SessionSpool.h"

namespace k72 {

class AURigBackend final : public RigBackend {
 public:
  static constexpr std::int64_t tapeSeconds = 240;

  // Throws std::invalid_argument without a unit. The long recording's timers run on `timers`.
  explicit AURigBackend(const std::shared_ptr<K72AudioUnit>& unit, fnd::Executor& timers = fnd::mainQueue());

  std::shared_ptr<K72AudioUnit> au() const override { return au_.lock(); }
  RigParams& heldParams() const override { return *heldParams_; }
  MeterBank& heldMeters() const override { return *heldMeters_; }
  StringBank& heldStrings() const override { return *heldStrings_; }
  InputRing& idleRing() override { return idleRing_; }
  TapeCore& idleTape() override { return idleTape_; }
  SessionSpool& sessionSpool() override { return sessionSpool_; }

  bool micAllowed() const override { return micAllowed_; }
  void setMicAllowed(bool allowed) override { micAllowed_ = allowed; }
  int inputMask() const override { return inputMask_; }
  void setInputMask(int mask) override { inputMask_ = mask; }
  const std::atomic<bool>& midiOn() const override { return midiOn_; }
  void setMidiOn(bool on) override { midiOn_.store(on, std::memory_order_relaxed); }
  const std::function<void()>& onRouteChange() const override { return onRouteChange_; }
  void setOnRouteChange(std::function<void()> action) override { onRouteChange_ = std::move(action); }

 private:
  std::weak_ptr<K72AudioUnit> au_;
  std::shared_ptr<RigParams> heldParams_;
  std::shared_ptr<MeterBank> heldMeters_;
  std::shared_ptr<StringBank> heldStrings_;
  InputRing idleRing_;
  TapeCore idleTape_;
  SessionSpool sessionSpool_;  // after the tape it reads, so it finishes a recording first
  bool micAllowed_ = false;
  int inputMask_ = 1;
  std::atomic<bool> midiOn_{true};
  std::function<void()> onRouteChange_;
};

}  // namespace k72

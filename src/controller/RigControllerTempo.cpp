// The rig controller's tempo and looper, toasts, host-key lights and foot-wheel target.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RenderState.h"
#include "src/controller/RigController.h"
#include "src/controller/RigControllerHelpers.h"
#include "src/dsp/RigParams.h"
#include "src/dsp/StringBank.h"
#include "src/rig/KnobTaper.h"

namespace k72 {

using namespace controller_detail;

// ---- subdivisions ----

std::optional<RigController::Subdivision> RigController::subdivisionFromRaw(int raw) {
  // The range must be checked before the cast, since an unchecked number would become a
  // Subdivision with no enumerator behind it.
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<Subdivision>(raw);
}

// The length as a share of a quarter note: with a 500 ms quarter, the dotted eighth is 375 ms, the
// eighth 250 ms and the triplet about 166.7 ms.
double RigController::factor(Subdivision subdivision) {
  switch (subdivision) {
    case Subdivision::quarter:
      return 1.0;
    case Subdivision::dottedEighth:
      return 0.75;
    case Subdivision::eighth:
      return 0.5;
    case Subdivision::triplet:
      return 1.0 / 3.0;
  }
  return 1.0;
}

// ---- tempo and looper ----

namespace {

// The time knob for a whole number of milliseconds (20...2000) that the delay's readout gives back as that
// number. The log curve lands a few ulps either side of it and the readout truncates, so a knob a hair low
// would read one less than the toast: it is stepped up to the first value that reads `ms`.
double delayKnobShowing(int ms) {
  // The clamp gives the search a start within the knob's range, and the bound at 1.0 ends it even
  // if the readout never reaches `ms`.
  double k = std::clamp(delayTaperKnob(double(ms)), 0.0, 1.0);
  while (k < 1.0 && delayReadoutMs(k) < ms) k = std::nextafter(k, 1.0);
  return k;
}

}  // namespace

// Averages up to three intervals between the latest four taps. Taps at 0, 0.5, 1.0 and 1.6 s give
// 0.5, 0.5 and 0.6 s, so the quarter is about 533.3 ms.
void RigController::tapTempo() {
  const double now = services_.main->clock().now();
  // A long pause starts a new count, so the gap itself never enters the average. The last tapped
  // tempo stays in force until a second tap arrives.
  if (!tapTimes_.empty() && now - tapTimes_.back() > tapResetSeconds) tapTimes_.clear();
  tapTimes_.push_back(now);
  if (tapTimes_.size() > 4) tapTimes_.erase(tapTimes_.begin(), tapTimes_.end() - 4);
  if (tapTimes_.size() < 2) return;
  std::vector<double> intervals;
  for (std::size_t i = 1; i < tapTimes_.size(); ++i) intervals.push_back(tapTimes_[i] - tapTimes_[i - 1]);
  const std::size_t n = std::min<std::size_t>(3, intervals.size());
  double sum = 0.0;
  for (std::size_t i = intervals.size() - n; i < intervals.size(); ++i) sum += intervals[i];
  tappedQuarterMs_ = sum / double(n) * 1000.0;
  applyTappedTempo();
}

// Wraps from the fourth subdivision to the first. Before any tempo has been tapped only the choice
// changes; the delay is left as it is.
void RigController::nextSubdivision() {
  subdivision = static_cast<Subdivision>((static_cast<int>(subdivision.get()) + 1) % 4);
  applyTappedTempo();
}

void RigController::applyTappedTempo() {
  if (!tappedQuarterMs_) return;
  // The limits apply after the subdivision factor, so a slow quarter can still give an eighth
  // within range.
  const double ms = clampFinite(*tappedQuarterMs_ * factor(subdivision.get()), kDelayMinMs, kDelayMaxMs, kDelayMinMs);
  Rig r = rig.get();
  // Knob and toast both come from this whole number, so they agree: 533.3 ms at an eighth is
  // 266.7, set and shown as 266.
  const int shown = truncSat(ms);
  if (PedalConfig* pedal = r.find(PedalKind::delay)) pedal->setKnob(0, delayKnobShowing(shown));
  publish(std::move(r));
  showToast(modelCodeText(PedalKind::delay) + " " + std::to_string(shown) + " MS");
}

int RigController::looperBPM() const { return truncSat(looperTempoBPM(knob(PedalKind::looper, 1))); }

// Returns the raw knob along with the switch state; exactly 0.5 counts as off, the same threshold
// the toggle uses.
RigController::KnobSwitch RigController::looperTempoAuto() const {
  const double v = knob(PedalKind::looper, 3);
  return {v, v > 0.5};
}

RigController::KnobSwitch RigController::looperCountIn() const {
  const double v = knob(PedalKind::looper, 2);
  return {v, v > 0.5};
}

void RigController::setLooperTempo(int bpm) {
  Rig r = rig.get();
  if (PedalConfig* looper = r.find(PedalKind::looper)) {
    looper->setKnob(1, looperTempoKnob(double(std::clamp(bpm, kLooperMinBPM, kLooperMaxBPM))));
    // A tempo set by number also switches auto off, since looperTempoAuto reads this knob.
    looper->setKnob(3, 0.0);
  }
  publish(std::move(r));
}

void RigController::toggleLooperTempoAuto() {
  Rig r = rig.get();
  if (PedalConfig* pedal = r.find(PedalKind::looper)) pedal->setKnob(3, knob(PedalKind::looper, 3) > 0.5 ? 0.0 : 1.0);
  publish(std::move(r));
  // Read back after publish, so the toast tells what the rig now holds.
  showToast(looperTempoAuto().on ? "TEMPO: AUTO — FOLLOWS THE LOOP" : "TEMPO: MANUAL");
}

void RigController::toggleCountIn() {
  Rig r = rig.get();
  if (PedalConfig* pedal = r.find(PedalKind::looper)) pedal->setKnob(2, knob(PedalKind::looper, 2) > 0.5 ? 0.0 : 1.0);
  publish(std::move(r));
  showToast(looperCountIn().on ? "COUNT-IN ON" : "COUNT-IN OFF");
}

void RigController::requestLoopRecord() {
  // Read only to word the toast; the request sent is the same with or without a count-in.
  const bool countIn = knob(PedalKind::looper, 2) > 0.5;
  RigParams& params = engine->heldParams();
  params.increment(params.loopRecordReq);
  showToast(countIn ? "COUNT-IN…" : "LOOP OPEN — PLAY");
}

// ---- toasts, host keys, foot wheel ----

void RigController::showToast(std::string text) {
  toast = std::move(text);
  // The previous toast's timer has to go first, or it would clear this newer text before its time
  // is up.
  cancel(toastTask_);
  toastTask_ = schedule(toastSeconds, [](RigController& self) { self.toast = std::nullopt; });
}

void RigController::startHostKeysTimer() {
  hostKeysTimer_.reset();
  // A weak pointer keeps the timer, which the controller itself holds, from keeping the controller
  // alive.
  std::weak_ptr<RigController> weak = weak_from_this();
  hostKeysTimer_ = services_.main->repeating(hostKeysInterval, hostKeysInterval, [weak] {
    auto self = weak.lock();
    if (!self) return;  // the timer ended with the controller
    // Maps string index to sounding note. Without an audio unit it stays empty, which turns the
    // lights off.
    std::map<int, int> held;
    if (const auto unit = self->engine->au()) {
      for (int i = 0; i < StringBank::kStrings; ++i) {
        // Each string is read on its own and relaxed, so one pass may catch a chord half changed;
        // the next tick picks up the rest. A negative note means the string is not held.
        const std::int32_t note = unit->state()->held[std::size_t(i)].load(std::memory_order_relaxed);
        if (note >= 0) held.emplace(i, note);
      }
    }
    // Assigned only on a difference, so an unchanged chord does not set the lights again at every
    // tick.
    if (held != self->benchLights.held.get()) self->benchLights.held = std::move(held);
  });
}

void RigController::setWheelTarget(std::string target) {
  // Choosing the current target again returns before the defaults are written.
  if (target == wheelTarget_) return;
  wheelTarget_ = std::move(target);
  services_.defaults->setString(wheelTargetKey, wheelTarget_);
}

}  // namespace k72

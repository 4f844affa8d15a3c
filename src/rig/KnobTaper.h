// The knob laws: the reverb's decay and mode, the delay's time, the chorus's rate, the looper's tempo and the
// quartz's day, each written once for the kernels, the factory rigs, and the readouts and faces that show them.
#pragma once

#include <cmath>

namespace k72 {

// Row 0..2 (clamped) picks the range (0.3..2.5, 0.6..8, 1.2..20); x is clamped to 0..1 (NaN as 0).
// The result is lo·(hi/lo)^x.
inline float knobTaper(int row, float x) {
  static constexpr float lo[3] = {0.3f, 0.6f, 1.2f};
  static constexpr float hi[3] = {2.5f, 8.0f, 20.0f};
  const int r = row < 0 ? 0 : (row > 2 ? 2 : row);
  if (!(x >= 0.0f)) x = 0.0f;
  if (x > 1.0f) x = 1.0f;
  return lo[r] * std::pow(hi[r] / lo[r], x);
}

// The ends of the delay's time range in ms, where its time knob's 0 and 1 land.
inline constexpr double kDelayMinMs = 20.0;
inline constexpr double kDelayMaxMs = 2000.0;

// The delay's time in ms for a time knob in 0..1: 20·100^knob, 20 ms to 2 s, worked in double precision.
inline double delayTaperMs(double knob) { return kDelayMinMs * std::pow(kDelayMaxMs / kDelayMinMs, knob); }

// The inverse of delayTaperMs: the time knob for `ms` (unclamped, so 20..2000 ms maps onto 0..1).
inline double delayTaperKnob(double ms) { return std::log(ms / kDelayMinMs) / std::log(kDelayMaxMs / kDelayMinMs); }

// The quartz's day in ms for a rate knob in 0..1: 400·0.1^knob, 400 ms down to 40 ms, worked in float.
inline float quartzTaperMs(float knob) { return 400.0f * std::pow(0.1f, knob); }

// The chorus's sweep rate in Hz for a rate knob in 0..1: 0.1·50^knob, 0.1 Hz to 5 Hz, worked in double.
inline double chorusRateHz(double knob) { return 0.1 * std::pow(50.0, knob); }

// The reverb's mode row (0 room, 1 plate, 2 hall) for its hidden mode knob: the nearest integer to 2·knob,
// halves away from zero, clamped to 0..2; NaN gives 0.
inline int reverbModeRow(double knob) {
  const double r = std::round(2.0 * knob);
  return r >= 2.0 ? 2 : (r >= 1.0 ? 1 : 0);
}

// The inverse of reverbModeRow: the mode knob that selects `row` (0..2).
inline double reverbModeKnob(int row) { return row * 0.5; }

// The ends of the looper's tempo range in BPM, where its tempo knob's 0 and 1 land.
inline constexpr int kLooperMinBPM = 40;
inline constexpr int kLooperMaxBPM = 240;

// The looper's tempo in BPM for its hidden tempo knob: 40 + 200·knob, 40 to 240 BPM over 0..1 (unclamped).
inline double looperTempoBPM(double knob) { return kLooperMinBPM + double(kLooperMaxBPM - kLooperMinBPM) * knob; }

// The inverse of looperTempoBPM: the tempo knob for `bpm` (unclamped, so 40..240 maps onto 0..1).
inline double looperTempoKnob(double bpm) { return (bpm - kLooperMinBPM) / double(kLooperMaxBPM - kLooperMinBPM); }

}  // namespace k72

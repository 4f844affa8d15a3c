// The exponential knob laws: the reverb's decay, the delay's time and the quartz's day, each written once for
// the kernels, the factory rigs, and the readouts and faces that show them.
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

// The delay's time in ms for a time knob in 0..1: 20·100^knob, 20 ms to 2 s, worked in double precision.
inline double delayTaperMs(double knob) { return 20.0 * std::pow(100.0, knob); }

// The inverse of delayTaperMs: the time knob for `ms` (unclamped, so 20..2000 ms maps onto 0..1).
inline double delayTaperKnob(double ms) { return std::log(ms / 20.0) / std::log(100.0); }

// The quartz's day in ms for a rate knob in 0..1: 400·0.1^knob, 400 ms down to 40 ms, worked in float.
inline float quartzTaperMs(float knob) { return 400.0f * std::pow(0.1f, knob); }

}  // namespace k72

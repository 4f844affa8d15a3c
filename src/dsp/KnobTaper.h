// Exponential knob taper shared by the reverb's decay and the faces that show it.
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

}  // namespace k72

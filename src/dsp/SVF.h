// Trapezoidal state-variable filter: the low-pass output of two integrators.
#pragma once

#include <cmath>

#include "src/dsp/DspMath.h"

namespace k72 {

struct SVF {
  float ic1 = 0.0f, ic2 = 0.0f;
  // g = tan(pi f / sr), k = damping (1/Q); a1..a3 are derived from them by set().
  float g = 0.0f, k = 2.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;

  // The pre-warped integrator gain for a corner at hz, clamped to 0.45·sr.
  static float gainFor(float hz, float sampleRate) {
    const float f = hz < kMaxCornerRatio * sampleRate ? hz : kMaxCornerRatio * sampleRate;
    return std::tan(f * (kTwoPi * 0.5f) / sampleRate);
  }

  void set(float gain, float damping) {
    g = gain;
    k = damping;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }

  float lowPass(float x) {
    const float u = x - ic2;
    const float band = a1 * ic1 + a2 * u;
    const float low = ic2 + a2 * ic1 + a3 * u;
    ic1 = 2.0f * band - ic1;
    ic2 = 2.0f * low - ic2;
    return low;
  }

  float operator()(float x) { return lowPass(x); }

  void reset() { ic1 = ic2 = 0.0f; }
};

}  // namespace k72

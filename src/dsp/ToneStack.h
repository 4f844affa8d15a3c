// Passive treble/bass/mid tone stack as a third-order filter, designed and run in double precision.
#pragma once

#include "src/dsp/Simd.h"

namespace k72 {

// Both channels run through one design, left and right in the two lanes. Double coefficients and
// history: in float the poles sit at the edge of the unit circle at 96 kHz and outside it at 192 kHz.
struct ToneStack {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
  V2d x1{}, x2{}, x3{}, y1{}, y2{}, y3{};

  // Knob values 0..1 (clamped to 0.02..0.98; the bass pot is logarithmic). Keeps the history.
  void update(float treble, float bass, float sampleRate);

  // The newest output enters the sum last, so each sample waits on one multiply-add only.
  V2d process(V2d x) {
    const V2d y = (b0 * x + b1 * x1 + b2 * x2 + b3 * x3 - a3 * y3 - a2 * y2) - a1 * y1;
    x3 = x2;
    x2 = x1;
    x1 = x;
    y3 = y2;
    y2 = y1;
    y1 = y;
    return y;
  }

  V2d operator()(V2d x) { return process(x); }

  void reset() { x1 = x2 = x3 = y1 = y2 = y3 = V2d{}; }
};

}  // namespace k72

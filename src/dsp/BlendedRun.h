// How the chain runs a blended stereo pedal over a chunk: skipped while silent, mixed by its engage amount.
#pragma once

#include "src/dsp/DspMath.h"

namespace k72 {

// At or below this engage amount a blended pedal is skipped entirely (its state holds still).
inline constexpr float kSilentEngage = 0.0005f;

// For each frame j < n above the silent amount: y = tick(l[j], r[j]), then the pair moves the
// fraction e[j] of the way to y. A kernel instantiates this in its own source, where its
// per-sample step inlines into the loop.
template <typename Tick>
inline void blendedRun(float* l, float* r, const float* e, int n, Tick&& tick) {
  for (int j = 0; j < n; ++j) {
    const float ej = e[j];
    if (ej > kSilentEngage) {
      const float x = l[j], y = r[j];
      const Stereo out = tick(x, y);
      l[j] = x + ej * (out.l - x);
      r[j] = y + ej * (out.r - y);
    }
  }
}

}  // namespace k72

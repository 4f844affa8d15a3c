// How the chain runs a blended stereo pedal over a chunk: skipped while silent, mixed by its engage amount.
#pragma once

#include "src/dsp/DspMath.h"

namespace k72 {

// At or below this engage amount a blended pedal is skipped entirely (its state holds still).
inline constexpr float kSilentEngage = 0.0005f;

// Mixes a pedal's output y into the pair by the engage amount e.
inline void blendInto(float& l, float& r, float yL, float yR, float e) {
  l = l + e * (yL - l);
  r = r + e * (yR - r);
}

// blendInto for n frames, four at a time and then one by one; lane by lane the same arithmetic, so
// the same bits.
inline void blendFrames(float* l, float* r, const float* yL, const float* yR, const float* e, int n) {
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const V4 w = load4(e + j), a = load4(l + j), b = load4(r + j);
    store4(l + j, a + w * (load4(yL + j) - a));
    store4(r + j, b + w * (load4(yR + j) - b));
  }
  for (; j < n; ++j) blendInto(l[j], r[j], yL[j], yR[j], e[j]);
}

// Whether all kMaxChunk engage amounts from e on are above the silent amount.
static_assert(kMaxChunk == 16);
inline bool allAboveSilent(const float* e) {
  const I4 loud = (load4(e) > kSilentEngage) & (load4(e + 4) > kSilentEngage) & (load4(e + 8) > kSilentEngage) &
                  (load4(e + 12) > kSilentEngage);
  return allLanes(loud);
}

// Runs a kernel with a chunk step over the frames above the silent amount: run(xl, xr, yl, yr, m) takes m <= kMaxChunk
// frames (arrays of kMaxChunk floats) and writes its output pair. A chunk sounding throughout whose length is whole
// vectors (the chain's usual 16 frames) runs in place, blended four frames at a time; otherwise the frames above the
// silent amount (one run in the chain's chunks) are gathered, with zeros in the lanes past them, run as one stretch and
// blended back.
template <typename Run>
inline void blendedChunks(float* l, float* r, const float* e, int n, Run&& run) {
  bool sounding = n <= kMaxChunk && (n & 3) == 0;
  for (int j = 0; j < n && sounding; ++j) sounding = e[j] > kSilentEngage;
  if (sounding && n > 0) {
    alignas(16) float yl[kMaxChunk], yr[kMaxChunk];
    run(l, r, yl, yr, n);
    blendFrames(l, r, yl, yr, e, n);
    return;
  }
  for (int start = 0; start < n;) {
    alignas(16) float xl[kMaxChunk], xr[kMaxChunk], yl[kMaxChunk], yr[kMaxChunk];
    for (int j = 0; j < kMaxChunk; j += 4) {
      store4(xl + j, V4{});
      store4(xr + j, V4{});
    }
    int at[kMaxChunk];
    int m = 0;
    for (; start < n && m < kMaxChunk; ++start)
      if (e[start] > kSilentEngage) {
        at[m] = start;
        xl[m] = l[start];
        xr[m] = r[start];
        ++m;
      }
    if (m == 0) continue;
    run(xl, xr, yl, yr, m);
    for (int i = 0; i < m; ++i) blendInto(l[at[i]], r[at[i]], yl[i], yr[i], e[at[i]]);
  }
}

}  // namespace k72

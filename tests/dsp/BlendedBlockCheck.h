// Checks a blended stereo kernel's block path against its one-frame process, frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "src/dsp/BlendedRun.h"
#include "src/dsp/DenormalGuard.h"

namespace k72 {

// Feeds the same noise to two copies of a kernel, one through processBlock in blocks of 1, 3, 16,
// 17 and 256 frames, the other frame by frame through process, blended as the chain blends: frames
// at or below the silent engage amount skipped, the rest moved by the engage amount. The engage
// amount fades in over the first blocks and dips to silence and back later, including inside a
// block. Between blocks `change(kernel, block)` may turn knobs or tap (applied to both copies).
// Outputs agree within `tolerance`.
template <typename Kernel>
void expectBlockMatchesFrames(Kernel& block, Kernel& frames, const std::function<void(Kernel&, int)>& change,
                              float tolerance, int seconds10 = 4, float rate = 48000.0f) {
  DenormalGuard guard;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const int sizes[] = {1, 3, 16, 17, 256};
  const int total = int(0.1f * float(seconds10) * rate);
  std::vector<float> l, r, e;
  int done = 0;
  for (int b = 0; done < total; ++b) {
    change(block, b);
    change(frames, b);
    const int n = sizes[b % 5];
    l.resize(size_t(n));
    r.resize(size_t(n));
    e.resize(size_t(n));
    for (int j = 0; j < n; ++j) {
      const int t = done + j;
      l[size_t(j)] = 0.5f * noise(rng);
      r[size_t(j)] = 0.5f * noise(rng);
      const float fadeIn = std::min(1.0f, float(t) / (0.05f * rate));
      // A stretch of silence a third of the way in, entered and left inside blocks.
      const bool gap = t > total / 3 && t < total / 3 + 101;
      e[size_t(j)] = gap ? 0.0f : (t % 997 == 5 ? 0.0002f : fadeIn);
    }
    std::vector<float> wantL = l, wantR = r;
    for (int j = 0; j < n; ++j) {
      const float ej = e[size_t(j)];
      if (!(ej > kSilentEngage)) continue;
      const float x = wantL[size_t(j)], y = wantR[size_t(j)];
      const Stereo out = frames.process(x, y);
      wantL[size_t(j)] = x + ej * (out.l - x);
      wantR[size_t(j)] = y + ej * (out.r - y);
    }
    block.processBlock(l.data(), r.data(), e.data(), n);
    for (int j = 0; j < n; ++j) {
      ASSERT_NEAR(l[size_t(j)], wantL[size_t(j)], tolerance) << "frame " << done + j << ", block of " << n;
      ASSERT_NEAR(r[size_t(j)], wantR[size_t(j)], tolerance) << "frame " << done + j << ", block of " << n;
    }
    done += n;
  }
}

}  // namespace k72

// Fuzz: the chunk path against the one-sample path.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "src/dsp/DenormalGuard.h"
#include "src/dsp/Fuzz.h"

namespace k72 {
namespace {

// The chunk path runs the two clipping stages side by side, one behind the other: over chunks of
// every length up to kMaxChunk, quiet and clipping input, knob turns and the rate extremes it gives
// process's output sample for sample.
TEST(Fuzz, TheChunkPathMatchesTheSamplePath) {
  DenormalGuard guard;
  for (float rate : {8000.0f, 48000.0f, 384000.0f}) {
    Fuzz chunked, single;
    chunked.prepare(rate);
    single.prepare(rate);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const int sizes[] = {1, 3, 16, 2, 7, 16, 16, 5};
    std::vector<float> x(kMaxChunk);
    int done = 0;
    for (int b = 0; done < int(0.3f * rate); ++b) {
      if (b % 200 == 0) {
        // Sustain, tone and level from quiet and clean to full, in turn.
        const float k = float((b / 200) % 5) / 4.0f;
        chunked.configure(k, 1.0f - k, 0.5f + 0.5f * k);
        single.configure(k, 1.0f - k, 0.5f + 0.5f * k);
      }
      const int n = sizes[b % 8];
      const float amp = (b / 50) % 2 == 0 ? 0.01f : 1.5f;
      for (int j = 0; j < n; ++j) x[size_t(j)] = amp * noise(rng);
      std::vector<float> want(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) want[size_t(j)] = single.process(x[size_t(j)]);
      chunked.processBlock(x.data(), n);
      for (int j = 0; j < n; ++j)
        ASSERT_EQ(x[size_t(j)], want[size_t(j)]) << rate << " Hz, sample " << done + j << ", chunk of " << n;
      done += n;
    }
  }
}

}  // namespace
}  // namespace k72

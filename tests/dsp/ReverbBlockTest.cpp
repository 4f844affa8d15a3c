// The plate's whole-chunk path against the plate run one frame at a time, bit for bit.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "src/dsp/DspMath.h"
#include "src/dsp/Reverb.h"

namespace k72 {
namespace {

// Calls of whole chunks mixed with short ones, the engage amount gliding, the knobs and the plate
// size changing now and then (the modulation at none, some and full), at every plate size; at a
// rate so low that the modulated all-passes reach into the chunk's own writes, a low, a usual and
// the highest rate. The taps and lines wrap round their rings many times over.
TEST(ReverbBlock, ChunksGiveTheFrameByFrameBits) {
  for (float rate : {1000.0f, 8000.0f, 44100.0f, 384000.0f}) {
    Reverb block, frame;
    block.prepare(rate);
    frame.prepare(rate);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), audio(-0.8f, 0.8f);
    const int sizes[] = {kMaxChunk, kMaxChunk, 3, kMaxChunk, 1, 5, kMaxChunk, kMaxChunk};
    float engage = 1.0f;
    int frames = 0;
    for (int call = 0; frames < 60000; ++call) {
      if (call % 150 == 0) {
        const float mods[] = {0.0f, unit(rng), 1.0f};
        const float decay = unit(rng), tone = unit(rng), mod = mods[(call / 150) % 3], mix = unit(rng);
        const int32_t mode = (call / 450) % 3;
        block.configure(decay, tone, mod, mix, mode);
        frame.configure(decay, tone, mod, mix, mode);
      }
      const int n = sizes[call % 8];
      const float target = (call / 200) % 4 == 3 ? 0.0f : 1.0f;
      float l[kMaxChunk], r[kMaxChunk], e[kMaxChunk];
      for (int j = 0; j < n; ++j, ++frames) {
        l[j] = audio(rng);
        r[j] = audio(rng);
        engage += 0.02f * (target - engage);
        e[j] = engage;
      }
      Stereo want[kMaxChunk];
      for (int j = 0; j < n; ++j) want[j] = frame.process(l[j], r[j], e[j]);
      block.processBlock(l, r, e, n);
      for (int j = 0; j < n; ++j) {
        ASSERT_EQ(l[j], want[j].l) << rate << " call " << call << " frame " << j;
        ASSERT_EQ(r[j], want[j].r) << rate << " call " << call << " frame " << j;
      }
    }
  }
}

}  // namespace
}  // namespace k72

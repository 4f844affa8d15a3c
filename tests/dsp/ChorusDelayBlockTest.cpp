// Chorus and delay block paths against their frame steps written out plainly: calls of any size,
// silent frames, knob turns, glides and crossfades, and the short-time fallbacks, at several rates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "src/dsp/Chorus.h"
#include "src/dsp/Delay.h"
#include "src/dsp/DenormalGuard.h"
#include "tests/dsp/BlendedBlockCheck.h"
#include "tests/support/TestSignals.h"

namespace k72 {
namespace {

// The chorus's own process is the plain frame step; the block path gives its bits.
TEST(ChorusBlock, CallsOfAnySizeGiveTheFrameStepsBits) {
  for (float rate : {8000.0f, 48000.0f, 384000.0f}) {
    SCOPED_TRACE(rate);
    Chorus block, frames;
    block.prepare(rate);
    frames.prepare(rate);
    expectBlockMatchesFrames<Chorus>(
        block, frames,
        [rate](Chorus& c, int b) {
          if (b == 0) c.configure(0.35f, 0.4f, 0.5f, 0.5f, rate);
          if (b == 30) c.configure(1.0f, 1.0f, 1.0f, 0.8f, rate);  // fastest, deepest, longest
          if (b == 60) c.configure(0.0f, 1.0f, 0.0f, 1.0f, rate);  // shortest lag, reads down at 2
        },
        0.0f, 4, rate);
  }
}

// Knobs set for a rate four times the line's: the farthest reads no longer fit beside a chunk's
// writes, and the block path goes frame by frame.
TEST(ChorusBlock, ALineTooShortForTheKnobsGoesFrameByFrame) {
  Chorus block, frames;
  block.prepare(8000.0f);
  frames.prepare(8000.0f);
  expectBlockMatchesFrames<Chorus>(
      block, frames,
      [](Chorus& c, int b) {
        if (b == 0) c.configure(0.5f, 1.0f, 1.0f, 0.7f, 32000.0f);
      },
      0.0f, 4, 8000.0f);
}

// One frame of the delay written out plainly on a Delay's own state: read before the write, the
// glide held while a crossfade runs, both feedback filters, the cap and the saturation.
Stereo plainDelayStep(Delay& d, float l, float r, float e) {
  const auto atLeast2 = [](float x) { return x > 2.0f ? x : 2.0f; };
  if (d.xfPos >= 1.0f) d.current += static_cast<double>(d.slewCoef) * (static_cast<double>(d.target) - d.current);
  const float now = static_cast<float>(d.current);
  d.lfoPhase = advancePhase(d.lfoPhase, d.lfoInc);
  const float f = fastSin2Pi(d.lfoPhase) * d.modDepth;
  float wL = d.lineL.read(d.lineL.offset(atLeast2(now + f)));
  float wR = d.lineR.read(d.lineR.offset(atLeast2(1.033f * now - f)));
  if (d.xfPos < 1.0f) {
    const float oL = d.lineL.read(d.lineL.offset(atLeast2(d.xfFrom + f)));
    const float oR = d.lineR.read(d.lineR.offset(atLeast2(1.033f * d.xfFrom - f)));
    const float s = std::sin(1.5707964f * d.xfPos);
    const float c = std::cos(1.5707964f * d.xfPos);
    wL = s * wL + c * oL;
    wR = s * wR + c * oR;
    d.xfPos = d.xfPos + d.xfInc < 1.0f ? d.xfPos + d.xfInc : 1.0f;
  }
  const V4 v = d.dampHP(d.dampLP(V4{wL, wR, 0.0f, 0.0f}));
  const float cap = 0.85f + 0.2f * e;
  const float g = cap < d.feedback ? cap : d.feedback;
  d.lineL.write(e * l + tanhApprox(g * v[0]));
  d.lineR.write(e * r + tanhApprox(g * v[1]));
  return {l + d.mix * wL, r + d.mix * wR};
}

TEST(DelayBlock, ChunksOfAnySizeGiveThePlainFrameStepsBits) {
  for (float rate : {8000.0f, 48000.0f, 384000.0f}) {
    SCOPED_TRACE(rate);
    DenormalGuard guard;
    Delay block, frames;
    block.prepare(rate);
    frames.prepare(rate);
    const int total = static_cast<int>(1.5f * rate);
    const std::vector<float> x = k72test::noise(total, 9);
    const int sizes[] = {1, 3, 7, 16, 5, 16, 16};
    int done = 0;
    for (int b = 0; done < total; ++b) {
      const auto both = [&](auto&& change) {
        change(block);
        change(frames);
      };
      if (b == 0) both([](Delay& d) { d.configure(330.0f, 0.9f, 0.5f, 1.0f); });
      if (done > total / 8 && done < total / 8 + 16) both([](Delay& d) { d.configure(300.0f, 0.6f, 0.4f, 0.5f); });
      if (done > total / 4 && done < total / 4 + 16) both([](Delay& d) { d.configure(900.0f, 1.0f, 0.7f, 1.0f); });
      // A second jump while the first crossfade runs only moves the target.
      if (done > total / 4 + 200 && done < total / 4 + 216)
        both([](Delay& d) { d.configure(40.0f, 1.0f, 0.7f, 1.0f); });
      if (done > total / 2 && done < total / 2 + 16) {
        // Reads closer than a chunk: frame by frame, then a crossfade out from there.
        both([](Delay& d) {
          d.configure(20.0f, 0.8f, 0.6f, 0.0f);
          d.current = d.target = 6.0f;
          d.xfPos = 1.0f;
        });
      }
      if (done > 5 * total / 8 && done < 5 * total / 8 + 16)
        both([](Delay& d) { d.configure(700.0f, 1.0f, 0.6f, 0.3f); });
      const int n = std::min(sizes[b % 7], total - done);
      float l[kMaxChunk] = {}, r[kMaxChunk] = {}, e[kMaxChunk] = {};
      for (int j = 0; j < n; ++j) {
        const int t = done + j;
        l[j] = x[static_cast<std::size_t>(t)];
        r[j] = -0.7f * l[j];
        // Engaged, then swinging between bypassed and engaged frame by frame (which moves the cap
        // on the repeats), then bypassed.
        e[j] = t < 5 * total / 8 ? 1.0f : (t < 7 * total / 8 ? 0.5f + 0.5f * std::cos(0.01f * float(t)) : 0.0f);
      }
      std::vector<Stereo> want;
      for (int j = 0; j < n; ++j) want.push_back(plainDelayStep(frames, l[j], r[j], e[j]));
      block.processBlock(l, r, e, n);
      for (int j = 0; j < n; ++j) {
        ASSERT_EQ(l[j], want[static_cast<std::size_t>(j)].l) << "frame " << done + j << ", chunk of " << n;
        ASSERT_EQ(r[j], want[static_cast<std::size_t>(j)].r) << "frame " << done + j << ", chunk of " << n;
      }
      done += n;
    }
    EXPECT_EQ(block.current, frames.current);
    EXPECT_EQ(block.xfPos, frames.xfPos);
  }
}

}  // namespace
}  // namespace k72

// Lighthouse: the plain delayed mono sum without lens and fog, the horn's length and restart, fog reach,
// and the block path against the one-frame path.
#include "src/dsp/Lighthouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/dsp/BlendedBlockCheck.h"

namespace k72 {
namespace {

// With lens 0 the rotating path is the mono sum from 239 samples before the current one: the read
// of 240 samples (5 ms) comes after this sample's write, and a read of 1 is the sample just written.
TEST(Lighthouse, WithoutLensAndFogTheWetPathIsTheDelayedMonoSum) {
  Lighthouse h;
  h.prepare(48000.0f);
  h.lens = 0.0f;
  h.fog = 0.0f;
  h.mix = 0.6f;
  h.reset();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> mono;
  const float dry = std::sqrt(1.0f - 0.75f * 0.6f * 0.6f);
  const float centre = 1.41421f * std::sqrt(0.5f);
  for (int i = 0; i < 4800; ++i) {
    const float l = noise(rng), r = noise(rng);
    mono.push_back(0.5f * (l + r));
    const float delayed = i >= 239 ? mono[size_t(i - 239)] : 0.0f;
    const Stereo out = h.process(l, r);
    ASSERT_FLOAT_EQ(out.l, centre * delayed * 0.6f + dry * l) << "sample " << i;
    ASSERT_FLOAT_EQ(out.r, centre * delayed * 0.6f + dry * r) << "sample " << i;
  }
}

// Samples from the tap until the horn's envelope has turned down.
int hornRise(Lighthouse& h, int secondTapAt) {
  h.hornOn = int(1.2f * h.sr);
  float last = 0.0f;
  for (int i = 0;; ++i) {
    if (i == secondTapAt) h.hornOn = int(1.2f * h.sr);
    h.process(0.0f, 0.0f);
    if (h.hornEnv < last) return i;
    last = h.hornEnv;
    if (i > 10 * 48000) return -1;
  }
}

TEST(Lighthouse, TheHornBlowsForOnePointTwoSecondsAndASecondTapRestartsIt) {
  Lighthouse once;
  once.prepare(48000.0f);
  EXPECT_EQ(hornRise(once, -1), 57599);  // the last counted sample already releases
  Lighthouse twice;
  twice.prepare(48000.0f);
  EXPECT_EQ(hornRise(twice, 28800), 28800 + 57599);

  // The release dies away and the horn falls silent.
  for (int i = 0; i < 15 * 48000; ++i) once.process(0.0f, 0.0f);
  EXPECT_EQ(once.process(0.0f, 0.0f).l, 0.0f);
}

// The fog taps reach 41 and 67 ms back at every rate (the fog line grows with the rate).
TEST(Lighthouse, FogEchoesKeepTheirTimeAtHighRates) {
  const float rate = 192000.0f;
  Lighthouse h;
  h.prepare(rate);
  h.lens = 0.0f;
  h.fog = 1.0f;
  h.mix = 1.0f;
  h.reset();
  std::vector<float> out;
  for (int i = 0; i < int(0.1f * rate); ++i) out.push_back(h.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f).l);
  auto peakNear = [&](float seconds) {
    float peak = 0.0f;
    for (int i = int((seconds - 0.003f) * rate); i < int((seconds + 0.003f) * rate); ++i)
      peak = std::max(peak, std::fabs(out[size_t(i)]));
    return peak;
  };
  EXPECT_GT(peakNear(0.041f), 1e-3f);
  EXPECT_GT(peakNear(0.067f), 1e-3f);
}

// The block path runs the one-frame arithmetic stage by stage: it agrees with process over odd block
// sizes, silent frames, settled knobs and knob turns (the lamp's speed glides over seconds) and horn
// taps, at the rate extremes too.
TEST(Lighthouse, TheBlockPathMatchesTheFramePath) {
  for (float rate : {8000.0f, 48000.0f, 384000.0f}) {
    SCOPED_TRACE(rate);
    Lighthouse block, frames;
    block.prepare(rate);
    frames.prepare(rate);
    expectBlockMatchesFrames<Lighthouse>(
        block, frames,
        [](Lighthouse& h, int b) {
          if (b == 0) {
            h.beam = 1.0f;
            h.lens = 1.0f;
            h.fog = 0.9f;
            h.mix = 0.7f;
            h.reset();  // knobs and lamp settled at the start, gliding after the turn below
          }
          if (b == 40) h.hornOn = int(1.2f * h.sr);
          if (b == 90) {
            h.beam = 0.0f;
            h.lens = 0.3f;
            h.mix = 1.0f;
          }
          if (b == 130) h.hornOn = 40;  // a short blow released inside a block
        },
        1e-6f, 4, rate);
  }
}

}  // namespace
}  // namespace k72

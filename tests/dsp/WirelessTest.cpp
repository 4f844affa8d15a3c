// Wireless: the dial's filter stays stable at any rate; static ducks under a loud input; the dial's
// tuning; the block path against the one-frame path.
#include "src/dsp/Wireless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/dsp/BlendedBlockCheck.h"

namespace k72 {
namespace {

// The dial and a full wander ask for up to 5.4 kHz; held at 0.16·sr the filter stays stable (it
// resonates, with Q 5) even where that would be near the Nyquist frequency.
TEST(Wireless, TheDialFilterStaysStableAtLowRates) {
  for (float rate : {11025.0f, 16000.0f, 44100.0f, 192000.0f}) {
    Wireless w;
    w.prepare(rate);
    w.dial = w.drift = w.hiss = w.glow = w.mix = 1.0f;
    w.reset();
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    float peak = 0.0f;
    for (int i = 0; i < int(10 * rate); ++i) {
      const float x = noise(rng);
      peak = std::max(peak, std::fabs(w.process(x, x).l));
    }
    EXPECT_LT(peak, 10.0f) << rate;
  }
}

// Static and pops sink to a fifth while the input is loud. A steady input is rejected by the
// station's band-pass and the speaker, so what is left of the wet path is the noise.
TEST(Wireless, NoiseDucksUnderALoudInput) {
  auto noiseLevel = [](float input) {
    Wireless w;
    w.prepare(48000.0f);
    w.hiss = 1.0f;
    w.mix = 1.0f;
    w.reset();
    double sum = 0.0;
    for (int i = 0; i < 144000; ++i) {
      const float wet = w.process(input, input).l - 0.5f * input;
      if (i >= 48000) sum += double(wet) * double(wet);
    }
    return std::sqrt(sum / 96000.0);
  };
  const double quiet = noiseLevel(0.0f), loud = noiseLevel(0.5f);
  EXPECT_GT(quiet, 0.0);
  EXPECT_NEAR(loud / quiet, 0.2, 0.05);
}

// The block path runs the one-frame arithmetic stage by stage, with the random draws in the same
// order: it agrees with process over odd block sizes, silent frames, settled knobs and knob turns, at the rate
// extremes too (where the dial's corner is held at 0.16·sr).
TEST(Wireless, TheBlockPathMatchesTheFramePath) {
  for (float rate : {8000.0f, 48000.0f, 384000.0f}) {
    SCOPED_TRACE(rate);
    Wireless block, frames;
    block.prepare(rate);
    frames.prepare(rate);
    expectBlockMatchesFrames<Wireless>(
        block, frames,
        [](Wireless& w, int b) {
          if (b == 0) {
            w.dial = w.drift = w.hiss = w.glow = w.mix = 1.0f;
            w.reset();  // knobs settled at the start, gliding after the turn below
          }
          if (b == 120) {
            w.dial = 0.0f;
            w.glow = 0.2f;
            w.hiss = 0.5f;
            w.mix = 0.6f;
          }
        },
        1e-6f, 10, rate);
  }
}

// The station's corner, 220 Hz · 2^octaves held at 0.16·sr, gives the coefficient 2 sin(π fc / sr)
// within a few float steps of the library functions, across the dial, the wander and the rates.
TEST(Wireless, TheDialTunesAsTheLibraryFunctionsWould) {
  float worst = 0.0f;
  for (float rate : {8000.0f, 11025.0f, 44100.0f, 48000.0f, 96000.0f, 384000.0f})
    for (float octaves = -0.5f; octaves <= 4.7f; octaves += 0.001f) {
      const float fc = std::min(0.16f * rate, 220.0f * std::exp2(octaves));
      const float want = 2.0f * std::sin(0.5f * 6.283185f * fc / rate);
      worst = std::max(worst, std::fabs(Wireless::dialCoef(octaves, rate) - want) / want);
    }
  EXPECT_LT(worst, 5e-7f);  // about four float steps
  // Far outside the dial: the corner still held, nothing turns non-finite.
  for (float octaves : {-100.0f, 100.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    const float f = Wireless::dialCoef(octaves, 48000.0f);
    EXPECT_TRUE(f >= 0.0f && f <= 2.0f * std::sin(0.16f * 3.1415927f) * 1.000001f) << octaves;
  }
}

}  // namespace
}  // namespace k72

// Wireless: the dial's filter stays stable at any rate; static ducks under a loud input.
#include "src/dsp/Wireless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

}  // namespace
}  // namespace k72

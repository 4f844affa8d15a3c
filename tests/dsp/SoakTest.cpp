// Hot Springs: the dry one-pole while off, a held pool that sustains within bounds, line timing.
#include "src/dsp/Soak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "src/dsp/ChainKernel.h"
#include "src/dsp/RigParams.h"

namespace k72 {
namespace {

TEST(Soak, OffItIsTheDryOnePoleAndNothingEntersTheLines) {
  Soak s;
  s.prepare(48000.0f);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  float yl = 0.0f, yr = 0.0f;
  for (int i = 0; i < 48000; ++i) {
    const float l = noise(rng), r = noise(rng);
    const Stereo out = s.process(l, r, 0.0f);
    yl += 0.9f * (l - yl);
    yr += 0.9f * (r - yr);
    ASSERT_EQ(out.l, yl);
    ASSERT_EQ(out.r, yr);
  }
  for (float x : s.lineA.buffer) ASSERT_EQ(x, 0.0f);
  for (float x : s.lineB.buffer) ASSERT_EQ(x, 0.0f);
}

// Level of the pool (the filtered line outputs) over the last `window` samples of a run.
double poolLevel(Soak& s, int samples, int window, float input) {
  double sum = 0.0;
  for (int i = 0; i < samples; ++i) {
    s.process(input, input, 1.0f);
    if (i >= samples - window) sum += double(s.lpA) * double(s.lpA) + double(s.lpB) * double(s.lpB);
  }
  return std::sqrt(sum / (2.0 * window));
}

TEST(Soak, AHeldPoolSustainsWithinTheSaturationAndALetGoPoolDecays) {
  for (bool held : {true, false}) {
    Soak s;
    s.prepare(48000.0f);
    s.feedback = 0.5f + 0.47f * 0.55f;
    s.holdActive = held;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    for (int i = 0; i < 24000; ++i) s.process(noise(rng), noise(rng), 1.0f);
    const double early = poolLevel(s, 24000, 24000, 0.0f);
    const double late = poolLevel(s, 144000, 24000, 0.0f);
    for (float x : s.lineA.buffer) ASSERT_LE(std::fabs(x), 1.0f);
    if (held) {
      EXPECT_GT(late, 0.5 * early);
    } else {
      EXPECT_LT(late, 0.001 * early);
    }
  }
}

// The face's pool drag writes hsHold; letting go throws exactly one geyser, holding throws none.
TEST(Soak, OneGeyserPerRelease) {
  RigParams p;
  auto chain = std::make_unique<ChainKernel>();
  chain->prepare(48000.0f);
  p.chainOrder.store(0xFFFFFFFFF7ull);  // the springs alone
  p.bypassMask.store(1u << 7);
  p.ampOn.store(0);
  int geysers = 0;
  float last = chain->soak.geyser;
  std::vector<float> l(16, 0.2f), r(16, 0.2f);
  auto run = [&](int hold, int frames) {
    p.hsHold.store(hold);
    for (int i = 0; i < frames; i += 16) {
      chain->beginRender(p);
      chain->processBlock(p, l.data(), r.data(), l.data(), r.data(), 16);
      if (chain->soak.geyser > last) ++geysers;
      last = chain->soak.geyser;
    }
  };
  run(0, 9600);
  run(1, 9600);
  EXPECT_EQ(geysers, 0);
  run(0, 48000);
  EXPECT_EQ(geysers, 1);
  run(1, 4800);
  run(0, 4800);
  EXPECT_EQ(geysers, 2);
}

// An impulse comes back from the first line after its 93 ms centre, at any rate (the lines grow
// with the rate instead of capping the centre).
TEST(Soak, FirstReturnArrivesAfterTheLineCentreAtAnyRate) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    Soak s;
    s.prepare(rate);
    s.steamDepth = 0.0f;
    s.mix = 1.0f;
    s.reset();
    int arrival = -1;
    for (int i = 0; i < int(0.2f * rate) && arrival < 0; ++i) {
      const Stereo out = s.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, 1.0f);
      if (i > 100 && std::fabs(out.l) > 1e-4f) arrival = i;
    }
    EXPECT_NEAR(arrival / rate, 0.093, 0.002) << rate;
  }
}

}  // namespace
}  // namespace k72

// Hourglass: grain speeds and directions, full slots, early ends, pouring while off, bad grain sizes.
#include "src/dsp/Hourglass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <set>

namespace k72 {
namespace {

struct GrainKindCase {
  float sift, turn;
  bool flipping;
  std::set<float> drifts;  // drift = 1 − speed: 0 forward, −1 octave up, 2 reversed, 3 both
};

// Test listings show the knob settings, not the case's bytes.
void PrintTo(const GrainKindCase& c, std::ostream* os) {
  *os << "sift" << c.sift << "_turn" << c.turn << (c.flipping ? "_flipping" : "");
}

class HourglassGrainKind : public ::testing::TestWithParam<GrainKindCase> {};

TEST_P(HourglassGrainKind, SpawnsOnlyTheExpectedSpeeds) {
  const GrainKindCase c = GetParam();
  Hourglass h;
  h.prepare(48000.0f);
  h.sift = c.sift;
  h.turn = c.turn;
  h.flipRemain = c.flipping ? 1000000 : 0;
  std::set<float> seen;
  for (int i = 0; i < 400; ++i) {
    h.grains[0].len = 0;
    h.spawnGrain();
    ASSERT_GT(h.grains[0].len, 0);
    seen.insert(h.grains[0].drift);
  }
  EXPECT_EQ(seen, c.drifts);
}

INSTANTIATE_TEST_SUITE_P(
    SiftTurnFlip, HourglassGrainKind,
    ::testing::Values(GrainKindCase{0.0f, 0.0f, false, {0.0f}}, GrainKindCase{1.0f, 0.0f, false, {-1.0f}},
                      GrainKindCase{0.0f, 1.0f, false, {2.0f}}, GrainKindCase{0.0f, 1.0f, true, {0.0f}},
                      GrainKindCase{1.0f, 1.0f, false, {3.0f}}, GrainKindCase{0.0f, 0.0f, true, {2.0f}},
                      GrainKindCase{0.5f, 0.5f, false, {0.0f, -1.0f, 2.0f, 3.0f}}));

TEST(Hourglass, WithAllSlotsBusyASpawnOnlyRestartsTheCountdown) {
  Hourglass h;
  h.prepare(48000.0f);
  for (int i = 0; i < 8; ++i) h.spawnGrain();
  for (const auto& g : h.grains) ASSERT_GT(g.len, 0);
  const auto before = h.grains;
  h.spawnIn = 0;
  h.spawnGrain();
  EXPECT_GE(h.spawnIn, 64);
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(h.grains[i].len, before[i].len);
    EXPECT_EQ(h.grains[i].delay, before[i].delay);
  }
}

TEST(Hourglass, AGrainReachingTheEndOfTheLineEndsEarly) {
  Hourglass h;
  h.prepare(48000.0f);
  EXPECT_EQ(h.endDelay, 130000.0f);
  h.mix = h.mixCur = 0.0f;
  h.spawnIn = 1000000;
  h.grains[0] = {0, 10000, 129995.0f, 3.0f, 0.7f, 0.7f, 0.5f};
  h.process(0.0f, 0.0f, 0.0f);
  EXPECT_GT(h.grains[0].len, 0);
  h.process(0.0f, 0.0f, 0.0f);
  EXPECT_LE(h.grains[0].len, 0);
}

// Off (engage 0) with mix up: grains keep coming from what is left in the line, and the dry signal
// is scaled by 1 − 0.55·mix.
TEST(Hourglass, OffItKeepsPouringFromTheLine) {
  Hourglass h;
  h.prepare(48000.0f);
  h.mix = h.mixCur = 0.5f;
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (int i = 0; i < 96000; ++i) h.process(noise(rng), noise(rng), 1.0f);
  double wet = 0.0;
  for (int i = 0; i < 24000; ++i) {
    const float l = noise(rng);
    const Stereo out = h.process(l, l, 0.0f);
    wet += double(std::fabs(out.l - (1.0f - 0.55f * 0.5f) * l));
  }
  EXPECT_GT(wet / 24000.0, 0.01);

  // With an empty line the grains are silent and only the scaled dry signal is left.
  h.reset();
  int busy = 0;
  for (int i = 0; i < 24000; ++i) {
    const float l = noise(rng);
    const Stereo out = h.process(l, -l, 0.0f);
    ASSERT_FLOAT_EQ(out.l, (1.0f - 0.55f * 0.5f) * l);
    ASSERT_FLOAT_EQ(out.r, -(1.0f - 0.55f * 0.5f) * l);
    for (const auto& g : h.grains) busy += g.len > 0;
  }
  EXPECT_GT(busy, 0);
}

TEST(Hourglass, BadGrainSizesLeaveSlotsFreeAndTheCountdownRests) {
  Hourglass h;
  h.prepare(48000.0f);
  for (float grain : {-1.0f, -1e30f}) {
    h.grain = grain;
    h.spawnGrain();
    for (const auto& g : h.grains) EXPECT_EQ(g.len, 0) << grain;
    EXPECT_EQ(h.spawnIn, 64);
  }
  h.grain = 0.45f;
  h.pour = -0.2f;  // no density at all
  h.spawnGrain();
  EXPECT_GT(h.grains[0].len, 0);

  Hourglass idle;
  idle.prepare(48000.0f);
  idle.mix = idle.mixCur = 0.0f;
  for (int i = 0; i < 200000; ++i) idle.process(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(idle.spawnIn, 0);
  idle.process(0.0f, 0.0f, 1.0f);
  EXPECT_GT(idle.grains[0].len, 0);  // spawns at once when allowed again
}

}  // namespace
}  // namespace k72

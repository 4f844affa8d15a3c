// Quartz: untouched signal for empty and full weeks, swung day lengths, the lap slice and its replay.
#include "src/dsp/Quartz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace k72 {
namespace {

Quartz preparedQuartz(float rate = 48000.0f) {
  Quartz q;
  q.prepare(rate);
  return q;
}

TEST(Quartz, EmptyAndFullWeeksLeaveTheSignalUntouched) {
  for (uint32_t pattern : {0u, 127u}) {
    Quartz q = preparedQuartz();
    q.pattern = pattern;
    q.stepSamples = 200.0f;
    q.mix = 1.0f;
    q.lapLevel = 1.0f;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < 20000; ++i) {
      const float l = noise(rng), r = noise(rng);
      const Stereo out = q.process(l, r);
      ASSERT_EQ(out.l, l) << "pattern " << pattern;
      ASSERT_EQ(out.r, r) << "pattern " << pattern;
    }
  }
}

struct SwingCase {
  float swing;
  float even, odd;  // expected day lengths
};

class QuartzSwing : public ::testing::TestWithParam<SwingCase> {};

// Pattern 45 (days 0, 2, 3 and 5 on): the days follow each other after exactly their lengths.
TEST_P(QuartzSwing, DaysLastTheirSwungLengths) {
  const SwingCase c = GetParam();
  Quartz q = preparedQuartz();
  q.stepSamples = 1000.0f;
  q.swing = c.swing;
  std::vector<int> changes;
  int last = q.step;
  for (int i = 1; changes.size() < 14; ++i) {
    q.process(0.1f, 0.1f);
    if (q.step != last) {
      changes.push_back(i);
      last = q.step;
    }
    ASSERT_LT(i, 100000);
  }
  int expected = 0;
  for (size_t d = 0; d < changes.size(); ++d) {
    const int day = int(d % 7);
    expected += int(day % 2 ? c.odd : c.even);
    EXPECT_EQ(changes[d], expected) << "end of day " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Swing, QuartzSwing,
                         ::testing::Values(SwingCase{0.0f, 1000.0f, 1000.0f}, SwingCase{0.3f, 850.0f, 1150.0f},
                                           SwingCase{0.6f, 700.0f, 1300.0f}));

// Left output of a quartz fed a 220 Hz tone for n samples.
std::vector<float> runTone(Quartz& q, int n) {
  std::vector<float> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float x = 0.5f * std::sin(6.2831853f * 220.0f * float(i) / 48000.0f);
    out[size_t(i)] = q.process(x, x).l;
  }
  return out;
}

TEST(Quartz, OffDaysReplayTheLapOnlyWhenASliceIsLongEnough) {
  struct Case {
    float stepSamples;
    bool replays;
  };
  // Days of 50 samples cut 64-sample slices, which never play; longer days do.
  for (const Case c : {Case{50.0f, false}, Case{2000.0f, true}}) {
    Quartz with = preparedQuartz(), without = preparedQuartz();
    for (Quartz* q : {&with, &without}) {
      q->stepSamples = c.stepSamples;
      q->mix = 1.0f;
    }
    with.lapLevel = 1.0f;
    const std::vector<float> a = runTone(with, 48000), b = runTone(without, 48000);
    double diff = 0.0;
    for (size_t i = 0; i < a.size(); ++i) diff = std::max(diff, double(std::fabs(a[i] - b[i])));
    if (c.replays) {
      EXPECT_GT(diff, 0.01) << c.stepSamples;
    } else {
      EXPECT_EQ(diff, 0.0) << c.stepSamples;
    }
  }
}

// A slice cut just after the lap memory wrapped starts near its end: the start must wrap too
// (this case reads outside the memory without the mask; the address sanitizer build catches it).
TEST(Quartz, SliceStartWrapsWithTheLapMemory) {
  for (float rate : {48000.0f, 192000.0f}) {
    Quartz q = preparedQuartz(rate);
    q.stepSamples = 3000.0f;
    q.swing = 0.35f;
    q.mix = 1.0f;
    q.lapLevel = 1.0f;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const int size = int(q.lap.size());
    bool sawWrappedSlice = false;
    for (int i = 0; i < 400000; ++i) {
      const Stereo out = q.process(noise(rng), noise(rng));
      ASSERT_TRUE(std::isfinite(out.l));
      ASSERT_GE(q.sliceStart, 0);
      ASSERT_LT(q.sliceStart, size);
      sawWrappedSlice = sawWrappedSlice || (q.sliceLenF > 0 && q.sliceStart + q.sliceLenF > size);
    }
    EXPECT_TRUE(sawWrappedSlice) << rate;
  }
}

TEST(Quartz, LapMemoryHoldsTheSameTimeAtHigherRates) {
  EXPECT_EQ(preparedQuartz(44100.0f).lap.size(), 8192u);
  EXPECT_EQ(preparedQuartz(48000.0f).lap.size(), 8192u);
  EXPECT_EQ(preparedQuartz(96000.0f).lap.size(), 16384u);
  EXPECT_EQ(preparedQuartz(192000.0f).lap.size(), 32768u);
}

}  // namespace
}  // namespace k72

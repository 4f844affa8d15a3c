// The tape ring: an empty ring answers nothing; a test-filled ring answers seeks, captures, peaks,
// note marks and drains.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/audiounit/TapeCore.h"

namespace {

using k72::TapeCore;

// Plays the engine's part for tests: makes the ring and writes frames whose samples encode their
// frame number (left = f mod 30000, right = -(f mod 30000)).
void fill(TapeCore& t, std::int64_t cap, std::int64_t total) {
  t.cap = cap;
  t.buf = std::make_unique<std::int16_t[]>(std::size_t(cap * 2));
  for (std::int64_t f = std::max<std::int64_t>(0, total - cap); f < total; ++f) {
    const auto v = static_cast<std::int16_t>(f % 30000);
    t.buf[std::size_t((f % cap) * 2)] = v;
    t.buf[std::size_t((f % cap) * 2 + 1)] = static_cast<std::int16_t>(-v);
  }
  t.total = total;
}

float leftOf(std::int64_t frame) { return float(frame % 30000) / 32767.0f; }

TEST(TapeCore, TheUnitsIdleTapeAnswersNothing) {
  TapeCore t(240, false);
  EXPECT_EQ(t.peakRing.size(), 2400u);
  EXPECT_TRUE(t.noteRing.empty());
  EXPECT_TRUE(t.capturing);
  EXPECT_EQ(t.playEnd, std::numeric_limits<std::int64_t>::max());
  t.reviewing = true;
  EXPECT_FALSE(t.capture(10, 0));
  EXPECT_TRUE(t.peaks(100, 240, 0).empty());
  EXPECT_FALSE(t.framesSince(0));
  EXPECT_TRUE(t.notes(240, 0).empty());
  t.seek(5);
  EXPECT_EQ(t.seekRequest, 0);
  t.setPlayEnd(5);
  EXPECT_EQ(t.playEndRequest, 0);
}

TEST(TapeCore, SeeksStayInsideTheHeldFrames) {
  struct Case {
    std::int64_t total;
    double behind;
    std::int64_t request;
  };
  const Case cases[] = {
      {10'000'000, 0, 10'000'000},   {10'000'000, 100, 5'200'000}, {10'000'000, 1000, 0},
      {20'000'000, 1000, 8'480'000}, {10'000'000, -3, 10'000'000}, {10'000'000, NAN, 10'000'000},
      {10'000'000, INFINITY, 0},     {10'000'000, 1e300, 0},
  };
  for (const auto& c : cases) {
    TapeCore t(240, false);
    t.cap = 11'520'000;
    t.total = c.total;
    t.seek(c.behind);
    EXPECT_EQ(t.seekRequest, c.request) << c.total << " " << c.behind;
  }
}

TEST(TapeCore, PlayEndBeforeTheTapeIsZero) {
  TapeCore t(240, false);
  t.cap = 11'520'000;
  t.total = 480'000;
  t.setPlayEnd(2);
  EXPECT_EQ(t.playEndRequest, 384'000);
  t.setPlayEnd(10);
  EXPECT_EQ(t.playEndRequest, 0);
  t.setPlayEnd(NAN);
  EXPECT_EQ(t.playEndRequest, 480'000);
}

TEST(TapeCore, CaptureAnswersSpansLongerThan50Ms) {
  TapeCore t(240, false);
  fill(t, 480'000, 1'000'000);    // a 10 s ring that has wrapped
  EXPECT_FALSE(t.capture(1, 0));  // not reviewing
  t.reviewing = true;
  EXPECT_FALSE(t.capture(0.05, 0));  // 2400 frames
  EXPECT_FALSE(t.capture(5, 10));    // far end nearer than the near end
  auto c = t.capture(0.1, 0);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->left.size(), 4800u);
  ASSERT_EQ(c->right.size(), 4800u);
  EXPECT_EQ(c->left.front(), leftOf(1'000'000 - 4800));
  EXPECT_EQ(c->left.back(), leftOf(999'999));
  EXPECT_EQ(c->right.back(), -leftOf(999'999));
  // A span reaching past the oldest frame is cut to the frames held.
  auto all = t.capture(60, 1);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->left.size(), 480'000u - 48'000u);
  EXPECT_EQ(all->left.front(), leftOf(1'000'000 - 480'000));
}

TEST(TapeCore, MostNegativeSampleReadsJustBelowMinusOne) {
  TapeCore t(240, false);
  fill(t, 48'000, 48'000);
  for (int i = 0; i < 48'000; ++i) t.buf[std::size_t(i * 2)] = -32768;
  t.reviewing = true;
  auto c = t.capture(1, 0);
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->left[0], -32768.0f / 32767.0f);
  EXPECT_LT(c->left[0], -1.0f);
}

TEST(TapeCore, FramesSinceHandsOverEachFrameOnce) {
  TapeCore t(240, false);
  fill(t, 11'520'000 / 24, 100'000);  // 10 s ring, 100,000 frames written
  auto first = t.framesSince(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->mark, 95'200);
  ASSERT_EQ(first->left.size(), 95'200u);
  EXPECT_EQ(first->left[1234], leftOf(1234));
  EXPECT_FALSE(t.framesSince(first->mark));

  fill(t, 480'000, 200'000);
  auto next = t.framesSince(first->mark);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->left.size(), 100'000u);
  EXPECT_EQ(next->left.front(), leftOf(95'200));
  EXPECT_EQ(next->mark, 195'200);

  // Called too late: frames within 0.1 s of being overwritten are skipped.
  fill(t, 480'000, 2'000'000);
  auto late = t.framesSince(next->mark);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->left.front(), leftOf(2'000'000 + 4800 - 480'000));
  EXPECT_EQ(late->mark, 2'000'000 - 4800);
}

TEST(TapeCore, PeaksSpreadOverTheAskedBins) {
  TapeCore t(10, false);  // 100 peaks of 0.1 s
  t.cap = 480'000;
  t.total = 48'000 * 5 + 100;  // 5 s written: peaks 0…49 complete, stride 50 being written
  for (int p = 0; p < 50; ++p) t.peakRing[std::size_t(p)] = float(p + 1) / 100.0f;
  // The last second in 5 bins: peaks 40…49, two per bin, the larger of each pair.
  EXPECT_EQ(t.peaks(5, 1, 0), (std::vector<float>{0.42f, 0.44f, 0.46f, 0.48f, 0.50f}));
  // Fewer peaks than bins: neighbours repeat.
  EXPECT_EQ(t.peaks(4, 0.2, 0), (std::vector<float>{0.49f, 0.49f, 0.50f, 0.50f}));
  // Older than the tape holds: starts at the oldest held peak.
  auto all = t.peaks(50, 100, 0);
  ASSERT_EQ(all.size(), 50u);
  EXPECT_EQ(all.front(), 0.01f);
  EXPECT_TRUE(t.peaks(0, 1, 0).empty());
  EXPECT_TRUE(t.peaks(-3, 1, 0).empty());

  TapeCore none(0, false);  // no peak list at all: silence, not a division by zero
  none.cap = 480'000;
  none.total = 100'000;
  EXPECT_EQ(none.peaks(3, 1, 0), (std::vector<float>{0, 0, 0}));
}

TEST(TapeCore, NotesInsideTheSpanOldestFirst) {
  TapeCore t(240, true);
  ASSERT_EQ(t.noteRing.size(), 4096u);
  t.cap = 11'520'000;
  t.total = 480'000;
  // Marks written by an engine, with the ring wrapped so the oldest sits at noteWrite.
  t.noteRing[4094] = {400'000, 60, true};
  t.noteRing[4095] = {430'000, 60, false};
  t.noteRing[0] = {460'000, 64, true};
  t.noteRing[1] = {100'000, 67, true};  // before the span
  t.noteWrite = 4094;
  const auto got = t.notes(2, 0);  // frames 384,000 … 480,000
  EXPECT_EQ(got, (std::vector<TapeCore::NoteEvent>{
                     {16'000 / 48000.0, 60, true}, {46'000 / 48000.0, 60, false}, {76'000 / 48000.0, 64, true}}));
  EXPECT_TRUE(TapeCore(240, false).notes(2, 0).empty());
}

}  // namespace

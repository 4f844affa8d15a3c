// The quartz face, dial and LCD: week edits and their toasts, the lap counter, the readout, the dial's angle
// mapping and double tap, the step clocks and the equalizer's segments.
#include "src/dsp/RigParams.h"
#include "src/ui/faces/ClockDial.h"
#include "src/ui/faces/FaceTime.h"
#include "src/ui/faces/LCDEqualizer.h"
#include "src/ui/faces/PlateButton.h"
#include "src/ui/faces/QuartzFace.h"
#include "src/ui/faces/QuartzWeek.h"
#include "src/ui/kit/FaceKeys.h"
#include "tests/ui/MainScreenFixture.h"

#include "platform/ui/UI.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace k72 {
namespace {

using namespace ui;
using k72test::rigWithBoard;

// Tests the quartz pedal's controls at two levels. Static calls pin the arithmetic first: the week
// mask, the dial's angles, the step clocks and the LCD's bars. The fixture tests then tap and drag
// a QuartzFace in a Harness and read the outcome from the controller's rig, the qzLapReset
// counter, the toast and the drawn text. Both levels share one encoding: rate is knob 0, and the
// week is knob 4 times 127, seven bits with SU as bit 0. Each fixture test calls make() before
// showFace().
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(QuartzWeek, RotationsWrapTheWeekAndInvertFlipsEveryDay) {
  struct Row {
    int w, back, forward, inverted;
  };
  // The mask rotates within seven bits, so a day leaving one end returns at the other. 45 is
  // 0101101: one day back gives 22 plus the wrapped bit 0 as 64, so 86; inverting gives 127 − 45 =
  // 82.
  const Row rows[] = {{1, 64, 2, 126}, {64, 32, 1, 63}, {0, 0, 0, 127}, {127, 127, 127, 0}, {45, 86, 90, 82}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.w);
    EXPECT_EQ(QuartzWeek::rotatedBack(r.w), r.back);
    EXPECT_EQ(QuartzWeek::rotatedForward(r.w), r.forward);
    EXPECT_EQ(QuartzWeek::inverted(r.w), r.inverted);
  }
  EXPECT_EQ(QuartzWeek::toggled(45, 0), 44);
  EXPECT_EQ(QuartzWeek::toggled(44, 0), 45);
}

TEST(ClockDial, TouchAnglesMapToTheSweepAndTheHandsFollow) {
  const double s = 96, r = 48;
  struct Row {
    const char* name;
    Point p;
    double value;
  };
  // The sweep covers 300° with 0° straight up, so value = (angle + 150) / 300: straight right is
  // 240 / 300 = 0.8. Angles in the 60° gap at the bottom clamp to the nearer end, so one point
  // either side of the centre line decides between 0 and 1. The points lie at different distances
  // from the centre because only the angle counts.
  const Row rows[] = {
      {"straight up", {r, 0}, 0.5},
      {"straight right", {s, r}, 0.8},
      {"straight left", {0, r}, 0.2},
      {"bottom, just left", {r - 1, s}, 0},
      {"bottom left, 160°", {r - 10 * std::sin(20 * M_PI / 180), r + 10 * std::cos(20 * M_PI / 180)}, 0},
      {"bottom, just right", {r + 1, s}, 1},
      {"150° clockwise", {r + 20 * std::sin(150 * M_PI / 180), r - 20 * std::cos(150 * M_PI / 180)}, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto v = ClockDial::valueAt(row.p, s);
    // Stops here on an empty result, since the next line dereferences it.
    ASSERT_TRUE(v);
    EXPECT_NEAR(*v, row.value, 1e-9);
  }
  EXPECT_FALSE(ClockDial::valueAt({kNaN, 3}, s));
  EXPECT_DOUBLE_EQ(ClockDial::rateAngle(0.5), 0);
  EXPECT_DOUBLE_EQ(ClockDial::rateAngle(0), -150);
  EXPECT_DOUBLE_EQ(ClockDial::rateAngle(1), 150);
  // NaN falls back to the angle of 0.45, −150 + 300 × 0.45 = −15°, the same rate that a double tap
  // on the dial sets.
  EXPECT_DOUBLE_EQ(ClockDial::rateAngle(kNaN), ClockDial::rateAngle(0.45));
}

TEST(QuartzStepClocks, TheHandAndTheColumnFollowTheSamePeriod) {
  // Milliseconds since the reference date pass 32 bits: a date in 2026 is about 8e11 ms.
  const std::int64_t base = std::int64_t(126) * 12 * 7 * 1'000'000'000ll;  // a whole number of turns and weeks
  // Guards the test's own premise: if base fitted 32 bits, the steps below would pass even with
  // narrow arithmetic.
  ASSERT_GT(base, std::int64_t(std::numeric_limits<std::int32_t>::max()));
  // base is a multiple of 126 × 12 × 7, so both positions start at 0 and depend on k alone. Thirty
  // steps take the hand round two and a half times, and ms + 125 is the last millisecond of each
  // step.
  for (int k = 0; k < 30; ++k) {
    const std::int64_t ms = base + 126 * k;
    EXPECT_EQ(ClockDial::stepAt(ms, 126, true), k % 12);
    EXPECT_EQ(ClockDial::stepAt(ms + 125, 126, true), k % 12);
    EXPECT_EQ(LCDEqualizer::stepAt(ms, 126, true), k % 7);
  }
  // Running, 500 / 126 would be step 3, so these results come from the stopped flag: the hand
  // rests at 0, and −1 matches no column.
  EXPECT_EQ(ClockDial::stepAt(base + 500, 126, false), 0);
  EXPECT_EQ(LCDEqualizer::stepAt(base + 500, 126, false), -1);
  // Periods below 40 ms count as 40.
  EXPECT_EQ(ClockDial::stepAt(base + 79, 5, true), ClockDial::stepAt(base + 79, 40, true));
  // −1 / 126 has to round down to −1, which wraps to 11; division truncating toward zero would
  // give 0.
  EXPECT_EQ(ClockDial::stepAt(-1, 126, true), 11);  // before the reference date, still a position
  const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(978307200 + 86400));
  EXPECT_EQ(referenceMillis(date), 86'400'000);
  EXPECT_DOUBLE_EQ(referenceSeconds(date), 86400);
}

TEST(LCDEqualizer, SegmentsLightWithTheLevelOnActiveDaysOnly) {
  EXPECT_EQ(LCDEqualizer::amplitude(0), 0);
  EXPECT_EQ(LCDEqualizer::amplitude(1), 1);
  EXPECT_FLOAT_EQ(LCDEqualizer::amplitude(0.1f), 0.34f);
  // NaN and negative levels must come out as 0, because converting a NaN to an integer segment
  // count would be undefined.
  EXPECT_EQ(LCDEqualizer::amplitude(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(LCDEqualizer::amplitude(-1), 0);
  // The bars move with t, so bounds are checked over many moments instead of exact counts. Level 0
  // lights nothing even with all seven days on.
  for (double t = 0; t < 5; t += 0.083) {
    EXPECT_EQ(LCDEqualizer::litSegments(127, 0, t, 5), std::vector<int>(7, 0));
    const auto lit = LCDEqualizer::litSegments(45, 1, t, 5);
    for (int i = 0; i < 7; ++i) {
      if (QuartzWeek::isActive(45, i)) {
        EXPECT_GE(lit[std::size_t(i)], 1);
        EXPECT_LE(lit[std::size_t(i)], 5);
      } else {
        EXPECT_EQ(lit[std::size_t(i)], 0);  // 5 × 0.06 rounds to 0
      }
    }
  }
  // 38 of 64 is about 0.59 of the column; the same share of 1000 segments would be near 590.
  EXPECT_EQ(LCDEqualizer::litSegments(1, 1, 0, 1000)[0], 38);  // a huge segment count is capped at 64
  EXPECT_EQ(LCDEqualizer::segmentOpacity(0, 3, true), 1.0);
  EXPECT_EQ(LCDEqualizer::segmentOpacity(2, 3, false), 0.75);
  // Counting from 0, segment 3 is the first above three lit ones, so it stays at 0.12 although the
  // flag is true.
  EXPECT_EQ(LCDEqualizer::segmentOpacity(3, 3, true), 0.12);
}

TEST(PlateButton, ALongLabelKeepsTheMinimumHeightAndEqualWidths) {
  Harness h(HStack({.spacing = 5}, {PlateButton{"LAP RESET"}.id("a"),
                                    PlateButton{"A VERY LONG LABEL THAT WILL NOT FIT IN ITS SHARE"}.id("b"),
                                    PlateButton{"WEEKS"}.id("c")}),
            {300, 60});
  // Two gaps of 5 leave 290 points, so an equal share is at most about 96.7. The long label in b
  // must not take more than that from its neighbours.
  const Rect a = h.find(Query::id("a")).frame, b = h.find(Query::id("b")).frame, c = h.find(Query::id("c")).frame;
  EXPECT_GE(b.height(), 22);
  EXPECT_NEAR(a.width(), b.width(), 0.5);
  EXPECT_NEAR(b.width(), c.width(), 0.5);
}

class QuartzFaceTest : public k72test::MainScreenFixture {
 protected:
  Harness& showFace(bool roomy = false) {
    Harness& h = show(View(QuartzFace{}).environment<PedalRoomyKey>(roomy), {520, 340});
    return h;
  }
  int week() const { return controller->quartzWeek(); }
  // Shows whether a day is lit (1.0) or dark (0.22). The text must be on screen and have a colour,
  // as the result is dereferenced.
  double dayOpacity(Harness& h, const char* day) { return h.find(Query::text(day)).color()->opacity; }
};

TEST_F(QuartzFaceTest, DefaultsShowTheDefaultWeekAndPeriod) {
  make(rigWithBoard("QUARTZ", {PedalKind::quartz}));
  Harness& h = showFace();
  EXPECT_TRUE(h.exists(Query::text("QZ-69 · CHRONOGRAPH")));
  EXPECT_TRUE(h.exists(Query::text("クォーツ · 1969")));
  EXPECT_TRUE(h.exists(Query::text("141")));
  // Bits 0, 2, 3 and 5 are lit: 1 + 4 + 8 + 32 = 45, the default week.
  for (const char* day : {"SU", "TU", "WE", "FR"}) EXPECT_EQ(dayOpacity(h, day), 1.0) << day;
  for (const char* day : {"MO", "TH", "SA"}) EXPECT_EQ(dayOpacity(h, day), 0.22) << day;
  EXPECT_DOUBLE_EQ(h.find(Query::id("dial")).frame.height(), 96);
  EXPECT_DOUBLE_EQ(h.find(Query::id("lcd")).frame.height(), 96);
  for (const char* label : {"LAP RESET", "◀ WEEK", "WEEK ▶", "INVERT", "WEEKS", "MIX", "LAP", "SWING", "S 1/100"})
    EXPECT_TRUE(h.exists(Query::text(label))) << label;
}

TEST_F(QuartzFaceTest, TheReadoutFollowsRateClampedAndNaNReadsTheDefault) {
  struct Row {
    double rate;
    const char* shown;
  };
  // The rows fit 400 × 0.1^rate with the fraction dropped, after clamping rate to 0..1: 0.5 gives
  // 126.49 and reads 126. NaN reads as 0.45, where 141.9 shows 141.
  const Row rows[] = {{0, "400"}, {1, "40"}, {0.5, "126"}, {kNaN, "141"}, {4, "40"}, {-1, "400"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rate);
    Rig rig = rigWithBoard("QUARTZ", {PedalKind::quartz});
    // Written into the rig before make(), so NaN and out-of-range rates get to the face without
    // passing through setKnob().
    rig.chain[0].knobs[0] = r.rate;
    make(rig);
    EXPECT_TRUE(showFace().exists(Query::text(r.shown)));
  }
}

TEST_F(QuartzFaceTest, WeekButtonsEditThePattern) {
  make(rigWithBoard("QUARTZ", {PedalKind::quartz}));
  Harness& h = showFace();
  h.tap(Query::text("INVERT"));
  EXPECT_EQ(week(), 82);
  EXPECT_EQ(toast(), "WEEK INVERTED");
  h.tap(Query::text("◀ WEEK"));
  EXPECT_EQ(week(), 41);
  h.tap(Query::text("WEEK ▶"));
  EXPECT_EQ(week(), 82);
  std::vector<int> seen;
  // Puts 45 back after the 82 left by the taps above, so the WEEKS cycle starts from a known
  // member.
  controller->setKnob(PedalKind::quartz, 4, 45.0 / 127);
  for (int i = 0; i < 4; ++i) {
    h.tap(Query::text("WEEKS"));
    seen.push_back(week());
  }
  EXPECT_EQ(seen, (std::vector<int>{85, 62, 65, 45}));
  controller->setKnob(PedalKind::quartz, 4, 0);
  // Week 0 is not one of the four weeks in the cycle; from there WEEKS goes to 45.
  h.tap(Query::text("WEEKS"));
  EXPECT_EQ(week(), 45);
  // A lit day clears only itself; a second tap restores the week.
  h.update();
  // TU is bit 2, so clearing it gives 45 − 4 = 41.
  h.tap(Query::text("TU"));
  EXPECT_EQ(week(), 41);
  h.update();
  EXPECT_EQ(dayOpacity(h, "TU"), 0.22);
  h.tap(Query::text("TU"));
  EXPECT_EQ(week(), 45);
}

TEST_F(QuartzFaceTest, AShortEntryReadsTheDefaultWeekAndATapStoresFiveKnobs) {
  Rig rig = rigWithBoard("QUARTZ", {PedalKind::quartz});
  // Four knobs leave out index 4, the week, so the face falls back to 45. Tapping MO adds bit 1 to
  // that default, 45 + 2 = 47, and the list grows to five.
  rig.chain[0].knobs.resize(4);
  make(rig);
  Harness& h = showFace();
  EXPECT_EQ(dayOpacity(h, "SU"), 1.0);
  h.tap(Query::text("MO"));
  EXPECT_EQ(controller->rig.get().chain[0].knobs.size(), 5u);
  EXPECT_EQ(week(), 47);
}

TEST_F(QuartzFaceTest, WithoutAQuartzTheEditsChangeNothingAndOnlyLapResetToasts) {
  make(rigWithBoard("NO QUARTZ", {PedalKind::comp}));
  Harness& h = showFace();
  // Held by value, so a later edit to the controller's rig cannot alter what it is compared with.
  const Rig before = controller->rig.get();
  for (const char* button : {"◀ WEEK", "WEEK ▶", "INVERT", "WEEKS", "SU"}) h.tap(Query::text(button));
  h.tap(Query::id("dial"));
  EXPECT_EQ(controller->rig.get(), before);
  EXPECT_EQ(toast(), std::nullopt);  // nothing was inverted
  h.tap(Query::text("LAP RESET"));
  EXPECT_EQ(toast(), "LAP MEMORY CLEARED");
  EXPECT_EQ(params().qzLapReset.load(), 1);
}

TEST_F(QuartzFaceTest, LapResetWrapsTheCounterAndToastsEvenWhenOff) {
  Rig rig = rigWithBoard("QUARTZ", {PedalKind::quartz});
  rig.chain[0].enabled = false;
  make(rig);
  Harness& h = showFace();
  // One step past the largest 32-bit value must land on the smallest, so a tap still changes the
  // counter at its limit.
  params().qzLapReset.store(std::numeric_limits<std::int32_t>::max());
  h.tap(Query::text("LAP RESET"));
  EXPECT_EQ(params().qzLapReset.load(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(toast(), "LAP MEMORY CLEARED");
}

TEST_F(QuartzFaceTest, TheDialSetsRateAndADoubleTapEndsAtHome) {
  make(rigWithBoard("QUARTZ", {PedalKind::quartz}));
  Harness& h = showFace();
  const Rect dial = h.find(Query::id("dial")).frame;
  const Point c = dial.center();
  auto rate = [&] { return controller->rig.get().config(PedalKind::quartz).value(0); };
  h.tap({c.x + 40, c.y});
  EXPECT_NEAR(rate(), 0.8, 1e-9);
  // The last position decides: straight left is −90°, and (−90 + 150) / 300 = 0.2.
  h.drag({c.x, c.y - 40}, {c.x - 40, c.y}, 6);
  EXPECT_NEAR(rate(), 0.2, 1e-9);
  h.advance(0.5);  // out of reach of the earlier tap
  // A single touch here would map to about 0.83, so 0.45 can only come from the double tap.
  h.doubleTap({c.x + 30, c.y + 5});
  EXPECT_NEAR(rate(), 0.45, 1e-12);
  h.update();
  EXPECT_TRUE(h.exists(Query::text("141")));
}

TEST_F(QuartzFaceTest, RoomyAndOffTheLcdGrowsAndItsBacklightDrops) {
  Rig rig = rigWithBoard("QUARTZ", {PedalKind::quartz});
  rig.chain[0].enabled = false;
  make(rig);
  Harness& h = showFace(true);
  // The backlight's opacity is matched to within 1e-9 below, so any transition has to be over
  // before recording.
  h.finishAnimations();
  EXPECT_GT(h.find(Query::id("lcd")).frame.height(), 96);
  bool dimmed = false;
  for (const auto& op : h.record().ofKind(RecordingPainter::Kind::fill)) {
    // Gives null when the fill's paint is not a plain colour, and such fills are skipped.
    const Color* c = std::get_if<Color>(&op.paint);
    if (c && std::abs(c->red - 0.957) < 1e-9 && std::abs(c->opacity - 0.55) < 1e-9) dimmed = true;
  }
  EXPECT_TRUE(dimmed);
}

}  // namespace
}  // namespace k72

// The touch fretboard: lanes and frets from positions, plucks, slides, bends, strums, lifts, chord zones,
// several fingers at once, the strings reported under fingers, and unusable geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "platform/foundation/Queues.h"
#include "src/ui/guitar/FretTouchUIView.h"

namespace {

using k72::ChordSpec;
using k72::FretCmd;
using k72::FretTouchUIView;

// A surface with the construction values (40-point lanes and frets, 28-point open zone, 12 frets, a
// 320-point horizontal guitar neck) whose commands and active sets are recorded, with the time each
// pluck is to sound (its delay: every command is sent at once).
struct Surface {
  double factor = 1.0;  // the strum's random strength factor
  FretTouchUIView view{[this](double, double) { return factor; }};
  std::vector<FretCmd> sent;
  std::vector<double> sentAt;
  int sends = 0;  // calls of the send callback: a strum's plucks travel in one
  std::vector<std::set<int>> active;

  explicit Surface(FretTouchUIView::Config config = {}) { configure(std::move(config)); }
  void configure(FretTouchUIView::Config config) {
    config.send = [this](std::span<const FretCmd> cmds) {
      for (const FretCmd& c : cmds) {
        sent.push_back(c);
        sentAt.push_back(c.delay);
      }
      ++sends;
    };
    config.onActive = [this](const std::set<int>& s) { active.push_back(s); };
    view.configure(std::move(config));
  }
  void clear() {
    sent.clear();
    sentAt.clear();
  }
  void down(int id, double x, double y, double t = 0) { view.touchesBegan({{id, {x, y}, t}}); }
  void move(int id, double x, double y, double t) { view.touchesMoved({{id, {x, y}, t}}); }
  void up(int id, double x = 0, double y = 0, double t = 1) { view.touchesEnded({{id, {x, y}, t}}); }
  void cancel(int id) { view.touchesCancelled({{id, {0, 0}, 1}}); }
};

// Horizontal lanes: string s lies in lane n−1−s, its centre at y = (5 − s) × 40 + 20 on the guitar.
double rowOf(int string) { return (5 - string) * 40.0 + 20; }

TEST(GuitarSurface, TouchDownPlucksTheStringAndFretUnderTheFinger) {
  struct Case {
    const char* what;
    bool vertical;
    double x, y;
    int string, midi;
  };
  const Case cases[] = {
      {"open zone plays the open string", false, 10, rowOf(2), 2, 50},
      {"right after the nut is fret 1", false, 29, rowOf(2), 2, 51},
      {"in the third fret space", false, 28 + 2 * 40 + 5, rowOf(0), 0, 43},
      {"beyond the last fret is the last fret", false, 900, rowOf(5), 5, 64 + 12},
      {"horizontal cross 0 is the top string", false, 10, 0, 5, 64},
      {"vertical cross 0 is string 0", true, 0, 10, 0, 40},
      {"beyond the last lane is the outermost string", false, 10, 1000, 0, 40},
      {"a negative cross is the first lane", true, -30, 10, 0, 40},
  };
  for (const Case& c : cases) {
    FretTouchUIView::Config config;
    config.vertical = c.vertical;
    Surface s(config);
    s.down(1, c.x, c.y);
    ASSERT_EQ(s.sent.size(), 1u) << c.what;
    EXPECT_EQ(s.sent[0], FretCmd::pluck(c.string, c.midi, 0.75f)) << c.what;
    EXPECT_EQ(s.active.back(), std::set<int>{c.string}) << c.what;
  }
}

TEST(GuitarSurface, ChordVoicingsFollowTheBarreShapesInThreeZones) {
  using F = std::array<int, 6>;
  EXPECT_EQ((ChordSpec{0, false}.frets(0)), (F{-1, 3, 5, 5, 5, 3}));
  EXPECT_EQ((ChordSpec{0, false}.frets(1)), (F{8, 10, 10, 9, 8, 8}));
  EXPECT_EQ((ChordSpec{0, false}.frets(2)), (F{-1, 15, 17, 17, 17, 15}));
  EXPECT_EQ((ChordSpec{4, false}.frets(0)), (F{0, 2, 2, 1, 0, 0}));
  EXPECT_EQ((ChordSpec{4, false}.frets(1)), (F{-1, 7, 9, 9, 9, 7}));
  EXPECT_EQ((ChordSpec{9, true}.frets(0)), (F{-1, 0, 2, 2, 1, 0}));
  EXPECT_EQ((ChordSpec{9, true}.frets(1)), (F{5, 7, 7, 5, 5, 5}));
  // Zones outside 0…2 count as the nearest one.
  EXPECT_EQ((ChordSpec{9, true}.frets(-4)), (ChordSpec{9, true}.frets(0)));
  EXPECT_EQ((ChordSpec{9, true}.frets(9)), (ChordSpec{9, true}.frets(2)));
}

TEST(GuitarSurface, HeldChordPlaysItsZoneVoicingAndAMutedStringStillLifts) {
  FretTouchUIView::Config config;
  config.chord = ChordSpec{0, false};
  Surface s(config);
  s.down(1, 20, rowOf(0));  // low zone, string 0 is muted in the A shape
  EXPECT_TRUE(s.sent.empty());
  s.up(1);
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0], FretCmd::lift(0));
  s.clear();
  s.down(2, 150, rowOf(1));  // middle zone (107…213): E shape at 8, string 1 on fret 10
  s.down(3, 300, rowOf(1));  // high zone: A shape at 15, string 1 on fret 15
  ASSERT_EQ(s.sent.size(), 2u);
  EXPECT_EQ(s.sent[0].midi, 45 + 10);
  EXPECT_EQ(s.sent[1].midi, 45 + 15);
}

TEST(GuitarSurface, SweepingAcrossLanesStrumsTheStringsAfterTheStart) {
  // No chord: the finger leaves string 2 by more than 0.6 lane into the lane of string 4.
  Surface s;
  s.down(1, 100, rowOf(2), 0);
  s.clear();
  s.move(1, 100, rowOf(4), 0.1);  // 80 points in 0.1 s: 800 pt/s, gap 40/800 = 0.05 → 0.016
  ASSERT_EQ(s.sent.size(), 2u);  // both at once, the second with its delay
  EXPECT_EQ(s.sent[0].string, 3);
  EXPECT_EQ(s.sentAt[0], 0.0);
  EXPECT_EQ(s.sent[1].string, 4);
  EXPECT_NEAR(s.sentAt[1] - s.sentAt[0], 0.016, 1e-9);
  EXPECT_EQ(s.view.fingers().at(1).string, 4);
  EXPECT_FALSE(s.view.fingers().at(1).canBend);

  // Only just into the next lane, within 0.6 lane of the anchor: the finger keeps its string.
  Surface near;
  near.down(1, 100, rowOf(2) - 19, 0);
  near.clear();
  near.move(1, 100, rowOf(2) - 21, 0.2);
  EXPECT_EQ(near.view.fingers().at(1).string, 2);
  for (const FretCmd& c : near.sent) EXPECT_NE(c.kind, FretCmd::Kind::pluck);

  // With a chord held, entering another lane strums at once.
  FretTouchUIView::Config config;
  config.chord = ChordSpec{4, false};
  Surface chord(config);
  chord.down(1, 20, rowOf(2) + 19, 0);
  chord.clear();
  chord.move(1, 20, rowOf(2) + 21, 0.2);
  ASSERT_EQ(chord.sent.size(), 1u);
  EXPECT_EQ(chord.sent[0], FretCmd::pluck(1, 47, chord.sent[0].strength));
}

TEST(GuitarSurface, StrumGapsFollowTheSweepSpeedWithinFourToSixteenMs) {
  struct Case {
    double speed, gap;
  };
  for (const Case c : {Case{1200, 0.016}, Case{5000, 0.008}, Case{20000, 0.004}, Case{30, 0.016}}) {
    Surface s;
    s.view.strum(0, 3, 100, 0.5f, c.speed);
    ASSERT_EQ(s.sent.size(), 3u) << c.speed;
    EXPECT_EQ(s.sends, 1) << c.speed;
    EXPECT_NEAR(s.sentAt[1] - s.sentAt[0], c.gap, 1e-9) << c.speed;
    EXPECT_NEAR(s.sentAt[2] - s.sentAt[0], 2 * c.gap, 1e-9) << c.speed;
  }
  // Strength factor applies per string and is capped at 1; a downward strum runs the other way.
  Surface s;
  s.factor = 1.05;
  s.view.strum(5, 2, 100, 0.99f, 5000);
  ASSERT_EQ(s.sent.size(), 3u);
  EXPECT_EQ(s.sent[0].string, 4);
  EXPECT_EQ(s.sent[2].string, 2);
  EXPECT_FLOAT_EQ(s.sent[0].strength, 1.0f);
}

TEST(GuitarSurface, MutedChordStringTakesNoTimeSlot) {
  FretTouchUIView::Config config;
  config.chord = ChordSpec{0, false};  // low zone: string 0 muted
  Surface s(config);
  s.view.strum(5, 0, 20, 0.5f, 5000);  // strings 4, 3, 2, 1, then muted 0
  ASSERT_EQ(s.sent.size(), 4u);
  EXPECT_EQ(s.sent.back().string, 1);
  EXPECT_NEAR(s.sentAt.back() - s.sentAt.front(), 3 * 0.008, 1e-9);
}

TEST(GuitarSurface, BendsAcrossTheStringAfterTheFirstMomentOnly) {
  // 0.45 lane (18 points) 0.2 s after touch-down: half the full bend.
  Surface s;
  s.down(1, 100, rowOf(2), 0);
  s.move(1, 100, rowOf(2) - 18, 0.2);
  ASSERT_EQ(s.sent.size(), 2u);
  EXPECT_EQ(s.sent[1].kind, FretCmd::Kind::bend);
  EXPECT_NEAR(s.sent[1].cents, 100, 1e-3);
  // A change of 4 cents or less is not sent; moving the other way across the string also raises it.
  s.move(1, 100, rowOf(2) - 18.5, 0.3);
  EXPECT_EQ(s.sent.size(), 2u);
  s.move(1, 100, rowOf(2) + 27, 0.4);
  ASSERT_EQ(s.sent.size(), 3u);
  EXPECT_NEAR(s.sent[2].cents, 150, 1e-3);

  // The same move within 0.09 s is a sweep: nothing, and never a bend afterwards.
  Surface fast;
  fast.down(1, 100, rowOf(2), 0);
  fast.move(1, 100, rowOf(2) - 18, 0.05);
  fast.move(1, 100, rowOf(2) - 19, 0.5);
  EXPECT_EQ(fast.sent.size(), 1u);

  // A small move within 0.09 s still bends (0.2 lane ≈ 44 cents).
  Surface small;
  small.down(1, 100, rowOf(2), 0);
  small.move(1, 100, rowOf(2) - 8, 0.05);
  ASSERT_EQ(small.sent.size(), 2u);
  EXPECT_NEAR(small.sent[1].cents, 44.44f, 0.01);
}

TEST(GuitarSurface, SlidingAlongTheNeckSlidesAndResetsTheBend) {
  Surface s;
  s.down(1, 50, rowOf(3), 0);  // fret 1
  s.move(1, 50, rowOf(3) - 18, 0.2);
  ASSERT_EQ(s.sent.back().kind, FretCmd::Kind::bend);
  s.move(1, 130, rowOf(3) - 18, 0.3);  // fret 3
  EXPECT_EQ(s.sent.back(), FretCmd::slide(3, 55 + 3));
  EXPECT_EQ(s.view.fingers().at(1).lastBend, 0.0f);
  EXPECT_EQ(s.sent.size(), 3u);
}

TEST(GuitarSurface, SeveralFingersAreTrackedApart) {
  Surface s;
  // Two fingers on two strings, in one batch.
  s.view.touchesBegan({{1, {50, rowOf(3)}, 0}, {2, {90, rowOf(1)}, 0}});
  ASSERT_EQ(s.sent.size(), 2u);
  EXPECT_EQ(s.active.back(), (std::set<int>{1, 3}));
  // One slides while the other holds.
  s.move(2, 130, rowOf(1), 0.1);
  EXPECT_EQ(s.sent.back(), FretCmd::slide(1, 45 + 3));
  EXPECT_EQ(s.view.fingers().at(1).fret, 1);
  // A cancelled touch lifts only its own string.
  s.cancel(1);
  EXPECT_EQ(s.sent.back(), FretCmd::lift(3));
  EXPECT_EQ(s.active.back(), std::set<int>{1});
  // Two fingers on one string report it once; the last leaving reports nothing held.
  s.down(3, 40, rowOf(1), 0.2);
  EXPECT_EQ(s.active.back(), std::set<int>{1});
  EXPECT_EQ(s.view.heldStrings().size(), 2u);
  s.up(2);
  s.up(3);
  EXPECT_TRUE(s.active.back().empty());
  // A move or end of a touch the surface never saw changes nothing.
  const auto count = s.sent.size();
  s.move(9, 10, 10, 1);
  s.up(9);
  EXPECT_EQ(s.sent.size(), count);
}

TEST(GuitarSurface, FingersOnStringsThatAreGoneAreLiftedWhenTheNeckShrinks) {
  Surface s;
  s.down(1, 100, rowOf(5), 0);
  s.down(2, 100, rowOf(1), 0);
  s.clear();
  FretTouchUIView::Config bass;
  bass.open = {28, 33, 38, 43};
  bass.lane = 60;
  s.configure(bass);
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0], FretCmd::lift(5));
  EXPECT_EQ(s.view.fingers().size(), 1u);
  EXPECT_EQ(s.active.back(), std::set<int>{1});
  s.clear();
  // The remaining finger slides and strums within the four strings only.
  s.move(2, 100, 0, 0.5);  // to the top lane: string 3
  for (const FretCmd& c : s.sent) EXPECT_LT(c.string, 4);
}

TEST(GuitarSurface, TouchesAreIgnoredWhileTheGeometryIsUnusable) {
  for (double bad : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    FretTouchUIView::Config lane;
    lane.lane = bad;
    Surface a(lane);
    a.down(1, 10, 10);
    a.move(1, 30, 90, 0.5);
    a.up(1);
    EXPECT_TRUE(a.sent.empty()) << bad;

    FretTouchUIView::Config fret;
    fret.fretSpan = bad;
    Surface b(fret);
    b.down(1, 100, 10);
    EXPECT_TRUE(b.sent.empty()) << bad;
  }
  // A neck with no length at all still has one zone for chords.
  FretTouchUIView::Config chord;
  chord.chord = ChordSpec{4, false};
  chord.neckLength = 0;
  Surface c(chord);
  c.down(1, 500, rowOf(0));
  ASSERT_EQ(c.sent.size(), 1u);
  EXPECT_EQ(c.sent[0].midi, 40 + 12);  // zone 2 of E: the E shape at 12
}

}  // namespace

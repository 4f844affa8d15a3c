// The Sahara face: bell taps and sun drags (start location, slop, the MIRAGE mapping), cancellation, the
// bell counter's wrap, and the scene's sun, shimmer, caravan and tracks.
#include "src/dsp/RigParams.h"
#include "src/ui/faces/DesertTouch.h"
#include "src/ui/faces/DesertView.h"
#include "src/ui/faces/SaharaFace.h"
#include "src/ui/kit/FaceKeys.h"
#include "tests/ui/MainScreenFixture.h"

#include "platform/ui/UI.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace k72 {
namespace {

using namespace ui;
using k72test::rigWithBoard;

// Tests how touches on the Sahara face become bell strikes or MIRAGE changes, and how the scene is
// laid out. DesertTouch is fed moves directly, DesertView is asked for positions at chosen times,
// and SaharaFaceTest sends gestures through a Harness, then reads knob 2 of the caravan pedal and
// the cvBellTap counter. The outcome hinges on where a touch starts: right of x = 230 it holds the
// sun, otherwise it strikes the bell on release unless it travelled more than 6 points.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DesertTouch, StartSideAndTravelDecideBetweenSunAndBell) {
  struct Move {
    Point location;
  };
  struct Case {
    const char* name;
    Point start;
    std::vector<Point> moves;
    bool bell;
    std::optional<double> lastMirage;
  };
  // Pairs of rows bracket each limit: 6 and 7 points of travel, then x = 230 and 231. lastMirage
  // is empty when the sun is not held.
  const Case cases[] = {
      {"a still tap left of the line", {100, 50}, {{100, 50}}, true, std::nullopt},
      {"a tap moving 6 points", {100, 50}, {{100, 50}, {106, 50}}, true, std::nullopt},
      {"a drag of 7 points", {100, 50}, {{100, 50}, {107, 50}}, false, std::nullopt},
      {"a drag crossing the line does not grab", {200, 50}, {{200, 50}, {260, 50}}, false, std::nullopt},
      {"at the line is the desert", {230, 50}, {{230, 50}}, true, std::nullopt},
      {"a still touch on the sun's side", {231, 54}, {{231, 54}}, false, 0.5},
      {"the sun dragged to the top", {300, 54}, {{300, 54}, {300, 8}}, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesertTouch touch;
    std::optional<double> mirage;
    // Each move overwrites the answer, so only the final one is compared: the last row gives 0.5
    // at y = 54, then 1.0 at y = 8.
    for (Point p : c.moves) mirage = touch.changed(c.start, p, {p.x - c.start.x, p.y - c.start.y});
    EXPECT_EQ(mirage, c.lastMirage);
    // ended() reports the bell and also clears the flags, so it has to run before the check that
    // both are down.
    EXPECT_EQ(touch.ended(), c.bell);
    EXPECT_FALSE(touch.sunDragging || touch.dragMoved);
  }
  struct Row {
    double y, mirage;
  };
  // Mirage is (100 − y) / 92 clamped to 0..1: y = 54 gives 46 / 92 = 0.5, while −30 would give
  // 1.41 and stops at 1. NaN counts as 0.
  const Row rows[] = {{8, 1}, {54, 0.5}, {100, 0}, {-30, 1}, {400, 0}, {kNaN, 0}};
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(DesertTouch::mirageAt(r.y), r.mirage) << r.y;
}

TEST(DesertView, SunCaravanAndShimmerFollowTheKnobs) {
  const Size size{400, 128};
  DesertView d;
  d.mirage = 0;
  // Mirage 0 draws the sun at 99.84 and mirage 1 at 8, close to the 100 and 8 that
  // DesertTouch::mirageAt() uses, so at this scene height the sun stays near the finger dragging
  // it.
  EXPECT_NEAR(d.sunCentre(size).y, 99.84, 1e-9);
  EXPECT_NEAR(d.sunCentre(size).x, 328, 1e-9);
  d.mirage = 1;
  EXPECT_NEAR(d.sunCentre(size).y, 8, 1e-9);
  d.mirage = kNaN;
  EXPECT_NEAR(d.sunCentre(size).y, 99.84, 1e-9);
  EXPECT_FALSE(d.shimmers());
  // The limit is exclusive: 0.08 itself gives no shimmer, 0.09 does.
  d.mirage = 0.08;
  EXPECT_FALSE(d.shimmers());
  d.mirage = 0.09;
  EXPECT_TRUE(d.shimmers());

  // Stopped: standing at 0.42 of the width, legs at full stride, no bob, whatever the time.
  d.running = false;
  for (double t : {0.0, 1e9, -5.0}) {
    const auto w = d.walk(size, t);
    EXPECT_DOUBLE_EQ(w.x, 168);
    EXPECT_DOUBLE_EQ(w.phase, 0.25);
    EXPECT_NEAR(w.y, 110.08, 1e-9);
  }
  // Running: 26 × (1.15 × pace + 0.35) points a second, from −60 to the width + 60.
  d.running = true;
  d.pace = 0;
  d.sway = 0;
  // Pace 0 gives 26 × 0.35 = 9.1 and pace 1 gives 26 × 1.5 = 39. Taking the difference over one
  // second leaves out where the walk starts.
  EXPECT_NEAR(d.walk(size, 1).x - d.walk(size, 0).x, 9.1, 1e-9);
  d.pace = 1;
  EXPECT_NEAR(d.walk(size, 1).x - d.walk(size, 0).x, 39, 1e-9);
  // The negative time matters because a plain fmod keeps the sign: 7 seconds back at 39 points a
  // second is −273, which has to wrap into the range.
  for (double t : {0.0, 3.3, 8e8, -7.0}) {
    const auto w = d.walk(size, t);
    EXPECT_GE(w.x, -60);
    EXPECT_LT(w.x, size.width + 60);
  }
  d.pace = kNaN;  // a stored NaN walks at PACE 0
  EXPECT_NEAR(d.walk(size, 1).x - d.walk(size, 0).x, 9.1, 1e-9);
}

// The track ellipses drawn by a stopped caravan on a scene of `width`.
int tracksDrawn(double width) {
  DesertView d;
  // Standing still at 0.42 of the width, the caravan makes the count depend on the width alone,
  // not on the moment of drawing.
  d.running = false;
  Harness h(View(d), {width, 128});
  int n = 0;
  for (const auto& op : h.record().ofKind(RecordingPainter::Kind::fill)) {
    const Color* c = std::get_if<Color>(&op.paint);
    // A track is recognised by its solid colour and its size; the tolerance absorbs rounding in
    // the frame.
    if (c && std::abs(op.frame.width() - 2.4) < 1e-6 && std::abs(op.frame.height() - 1.6) < 1e-6) ++n;
  }
  return n;
}

TEST(DesertView, TracksStayFourPointsInsideTheEdges) {
  // Tracks trail the caravan 15 points apart: 153, 138 and so on to 78. The next would be 63,
  // still inside the scene, so here the trail's length sets the count and not the edge.
  EXPECT_EQ(tracksDrawn(400), 6);  // x = 168: tracks down to 78
  EXPECT_EQ(tracksDrawn(100), 2);  // x = 42: tracks at 27 and 12, none at −3
}

class SaharaFaceTest : public k72test::MainScreenFixture {
 protected:
  // The default width leaves the scene wide enough for touches at x = 300, well right of the 230
  // line.
  Harness& showFace(Size size = {480, 300}, bool roomy = false) {
    return show(View(SaharaFace{}).environment<PedalRoomyKey>(roomy), size);
  }
  double mirage() const { return controller->rig.get().config(PedalKind::caravan).value(2); }
  std::int32_t bells() const { return params().cvBellTap.load(); }
};

TEST_F(SaharaFaceTest, ATapStrikesTheBellAndTheSunSetsMirage) {
  make(rigWithBoard("CARAVAN", {PedalKind::caravan}));
  Harness& h = showFace();
  const Rect scene = h.find(Query::id("desert")).frame;
  EXPECT_DOUBLE_EQ(scene.height(), 128);
  EXPECT_TRUE(h.exists(Query::text("TAP THE DESERT FOR THE BELL · DRAG THE SUN FOR MIRAGE")));
  const Rig before = controller->rig.get();
  h.tap({scene.minX() + 100, scene.minY() + 60});
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(controller->rig.get(), before);
  // Starts in the desert, so crossing the line does not grab the sun, and the 200 points of travel
  // rule out the bell: neither the counter nor the rig may change.
  h.drag({scene.minX() + 100, scene.minY() + 60}, {scene.minX() + 300, scene.minY() + 20}, 8);
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(controller->rig.get(), before);
  // Held on the sun's side: MIRAGE from the height at once, no bell even without moving.
  h.tap({scene.minX() + 300, scene.minY() + 54});
  EXPECT_EQ(bells(), 1);
  EXPECT_NEAR(mirage(), 0.5, 1e-9);
  // (100 − 120) / 92 is negative, so MIRAGE clamps to 0 while the finger is still inside the
  // 128-point scene.
  h.drag({scene.minX() + 300, scene.minY() + 54}, {scene.minX() + 300, scene.minY() + 120}, 8);
  EXPECT_NEAR(mirage(), 0, 1e-9);
}

TEST_F(SaharaFaceTest, ACancelledTouchStrikesNothingAndLeavesNoFlags) {
  make(rigWithBoard("CARAVAN", {PedalKind::caravan}));
  Harness& h = showFace();
  const Rect scene = h.find(Query::id("desert")).frame;
  const Point sun{scene.minX() + 300, scene.minY() + 30};
  // The final true cancels the touch instead of lifting it.
  h.drag(sun, sun, 1, 0.016, true);
  EXPECT_EQ(bells(), 0);
  // Had the grab stayed, this tap on the desert would move the sun instead of striking.
  h.tap({scene.minX() + 40, scene.minY() + 60});
  EXPECT_EQ(bells(), 1);
  // Cancelled after 40 points of travel: a dragMoved left set would keep the next tap from
  // striking, and the count would stay at 1.
  h.drag({scene.minX() + 40, scene.minY() + 60}, {scene.minX() + 80, scene.minY() + 60}, 3, 0.016, true);
  h.tap({scene.minX() + 40, scene.minY() + 60});
  EXPECT_EQ(bells(), 2);
}

TEST_F(SaharaFaceTest, ANarrowSceneCannotGrabTheSunAndTheCounterWraps) {
  make(rigWithBoard("CARAVAN", {PedalKind::caravan}));
  Harness& h = showFace({250, 300});
  const Rect scene = h.find(Query::id("desert")).frame;
  // A grab needs a start right of 230, so in a scene this narrow even a tap near the right edge
  // belongs to the bell. A wider scene would void that premise, hence the hard stop.
  ASSERT_LE(scene.width(), 230);
  params().cvBellTap.store(std::numeric_limits<std::int32_t>::max());
  h.tap({scene.maxX() - 2, scene.minY() + 20});
  EXPECT_EQ(bells(), std::numeric_limits<std::int32_t>::min());
}

TEST_F(SaharaFaceTest, ARoomySceneGrowsAndKnobsAreSmaller) {
  make(rigWithBoard("CARAVAN", {PedalKind::caravan}));
  Harness& h = showFace({480, 420}, true);
  // The ordinary layout has exactly 128 points here, so anything above shows that the scene took
  // up extra room.
  EXPECT_GT(h.find(Query::id("desert")).frame.height(), 128);
  for (const char* label : {"PACE", "SWAY", "MIRAGE", "BELLS", "DRONE", "CV-40 · SAHARA", "40 KM A DAY"})
    EXPECT_TRUE(h.exists(Query::text(label))) << label;
}

}  // namespace
}  // namespace k72

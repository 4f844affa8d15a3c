// The hourglass face and its glass scene: texts and sizes, the turn tap and its spring, grain and speck counts,
// where grains and specks run on a 128-point scene, frozen grains while off, and hostile knobs.
#include "src/dsp/RigParams.h"
#include "src/ui/faces/GlassView.h"
#include "src/ui/faces/HourglassFace.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/main/PedalPanel.h"
#include "tests/ui/MainScreenFixture.h"
#include "tests/ui/SceneRecording.h"

#include "platform/ui/UI.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace k72 {
namespace {

using namespace ui;
using Kind = RecordingPainter::Kind;
using k72test::rigWithBoard;
using k72test::SceneRecording;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const Color kSand = Color::rgb255(217, 190, 140);
const Color kPost = Color::rgb255(110, 84, 48);
const Color kSpeck = Color::rgb255(243, 226, 188);

class HourglassFaceTest : public k72test::MainScreenFixture {
 protected:
  Harness& showFace(bool roomy = false, Size size = {420, 330}) {
    return MainScreenFixture::showFace(View(HourglassFace{}), roomy, size);
  }
  // The scene's rotation as the painter sees it: the cosine of the angle of a stand post's transform.
  double sceneCosine(Harness& h) {
    auto posts = SceneRecording::painted(h.record(), Kind::fill, kPost);
    EXPECT_EQ(posts.size(), 2u);
    return posts.empty() ? 0 : posts[0].transform.a;
  }
};

TEST_F(HourglassFaceTest, ShowsItsTextsKnobsAndSceneSizes) {
  make(rigWithBoard("GLASS", {PedalKind::hourglass}));
  for (bool roomy : {false, true}) {
    SCOPED_TRACE(roomy);
    Harness& h = showFace(roomy, {420, 600});
    for (const char* text : {"HG-3 · HOURGLASS", "THREE MINUTES OF SAND", "TAP THE GLASS TO TURN IT", "GRAIN", "POUR",
                             "TURN", "SIFT", "MIX"}) {
      EXPECT_TRUE(h.exists(Query::text(text))) << text;
    }
    EXPECT_NEAR(h.find(Query::id("4")).frame.height(), (roomy ? 48 : 36) + 4 + 3 + 10.5, 0.5);
    const double scene = h.find(Query::id("glass")).frame.height();
    if (roomy) {
      EXPECT_GT(scene, 128);
    } else {
      EXPECT_DOUBLE_EQ(scene, 128);
    }
  }
}

TEST_F(HourglassFaceTest, EachTapBumpsTheTurnCounterAndSpinsTheSceneHalfATurn) {
  make(rigWithBoard("GLASS", {PedalKind::hourglass}));
  Harness& h = showFace(false);
  const std::int32_t before = params().hgFlipTap.load();
  const Rig rig = controller->rig.get();
  EXPECT_NEAR(sceneCosine(h), 1, 1e-9);

  // The tap takes the scene's whole rectangle, a corner of the sky included.
  const Rect scene = h.find(Query::id("glass")).frame;
  h.tap({scene.minX() + 3, scene.minY() + 3});
  EXPECT_EQ(params().hgFlipTap.load(), before + 1);
  h.advance(0.15);
  const double midway = sceneCosine(h);
  EXPECT_GT(midway, -0.999);
  EXPECT_LT(midway, 0.999);
  h.finishAnimations();
  EXPECT_NEAR(sceneCosine(h), -1, 1e-9);  // upside down

  // A second tap while settled: 360 degrees, upright again.
  h.tap(Query::id("glass"));
  h.finishAnimations();
  EXPECT_EQ(params().hgFlipTap.load(), before + 2);
  EXPECT_NEAR(sceneCosine(h), 1, 1e-9);
  // The turn touches nothing in the rig.
  EXPECT_EQ(controller->rig.get(), rig);
}

TEST_F(HourglassFaceTest, AFaceReplacedMidTapTurnsNothing) {
  // The pedal panel shows the hourglass; another pedal is chosen while a finger rests on the glass.
  make(rigWithBoard("GLASS", {PedalKind::hourglass, PedalKind::lighthouse}));
  controller->selectedPedal.set(PedalKind::hourglass);
  Harness& h = show(PedalPanel{.deskFill = true, .roomy = false}, {420, 400});
  const std::int32_t flips = params().hgFlipTap.load(), horns = params().lhHornTap.load();
  const Point p = h.find(Query::id("glass")).center();
  h.pointer(0, PointerEvent::Phase::began, p);
  controller->selectedPedal.set(PedalKind::lighthouse);
  h.update();
  ASSERT_TRUE(h.exists(Query::id("station")));
  h.pointer(0, PointerEvent::Phase::ended, p);
  h.update();
  EXPECT_EQ(params().hgFlipTap.load(), flips);
  EXPECT_EQ(params().lhHornTap.load(), horns);
}

TEST_F(HourglassFaceTest, HostileStoredKnobsDrawAsDefaultsOrLimitsAndStayStored) {
  // What a hand-edited rig file can hold: the face draws GRAIN and TURN at their defaults (0.45 and 0.25, for
  // values that are not finite), POUR and SIFT at 1 (held to the range): 18 grains, 5 rising, and 9 specks.
  Rig rig = rigWithBoard("HOSTILE", {PedalKind::hourglass});
  rig.chain[0].knobs = {kNaN, 1e308, -kInf, 7};
  make(rig);
  const Rig stored = controller->rig.get();
  Harness& h = showFace(false);
  h.advance(0.5);
  const RecordingPainter rec = h.record();
  EXPECT_EQ(SceneRecording::painted(rec, Kind::fill, kSand.withOpacity(0.8)).size(), 13u);
  EXPECT_EQ(SceneRecording::painted(rec, Kind::fill, kSand.withOpacity(0.95)).size(), 5u);
  EXPECT_EQ(SceneRecording::painted(rec, Kind::fill, kSpeck).size(), 9u);
  const auto stored0 = stored.config(PedalKind::hourglass).knobs;
  const auto now0 = controller->rig.get().config(PedalKind::hourglass).knobs;
  ASSERT_EQ(now0.size(), stored0.size());
  EXPECT_TRUE(std::isnan(now0[0]));
  EXPECT_EQ(now0[1], 1e308);
  EXPECT_EQ(now0[3], 7);
}

TEST(GlassView, GrainAndSpeckCountsFollowPourTurnAndSift) {
  struct Row {
    double pour, turn, sift;
    int grains, rising, specks;
  };
  const Row rows[] = {
      {0.5, 0, 0, 11, 0, 0},          // TURN 0: every grain falls
      {0.5, 1, 0, 11, 11, 0},         // TURN 1: every grain rises
      {0.5, 0.5, 0, 11, 6, 0},        // grains 0 to 5 rise
      {0, 0.5, 0.11, 4, 2, 0},        // SIFT below 1/9: no specks
      {1, 0.5, 0.12, 18, 9, 1},       // the most grains
      {1, 1, 1, 18, 18, 9},           // the most specks
      {kNaN, kNaN, kNaN, 4, 0, 0},    // hostile values are drawn as 0 …
      {kInf, -kInf, 1e308, 4, 0, 9},  // … or held within 0…1
      {-1e308, 1e308, -5, 4, 4, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.pour) + " " + std::to_string(r.turn));
    GlassView g{0.5, r.pour, r.turn, r.sift, true};
    EXPECT_EQ(g.grainCount(), r.grains);
    EXPECT_EQ(g.risingCount(), r.rising);
    EXPECT_EQ(g.speckCount(), r.specks);
  }
}

TEST(GlassView, OnA128PointSceneGrainsAndSpecksKeepToTheirRuns) {
  SceneRecording scenes;
  const GlassView glass{1, 1, 0.5, 1, true};  // 18 grains, 9 rising; 9 specks; diameter 3.2
  double fallTop = 1e9, fallBottom = -1e9, riseTop = 1e9, riseBottom = -1e9, speckTop = 1e9, speckBottom = -1e9;
  for (int frame = 0; frame < 400; ++frame) {
    const RecordingPainter rec = scenes.draw(glass, {300, 128}, 800000 + frame * 0.037);
    const auto rising = SceneRecording::painted(rec, Kind::fill, kSand.withOpacity(0.95));
    const auto falling = SceneRecording::painted(rec, Kind::fill, kSand.withOpacity(0.8));
    ASSERT_EQ(rising.size(), 9u);
    ASSERT_EQ(falling.size(), 9u);
    for (const auto& op : falling) {
      fallTop = std::min(fallTop, op.frame.minY());
      fallBottom = std::max(fallBottom, op.frame.minY());
      EXPECT_NEAR(op.frame.width(), 3.2, 1e-9);
    }
    for (const auto& op : rising) {
      riseTop = std::min(riseTop, op.frame.minY());
      riseBottom = std::max(riseBottom, op.frame.minY());
    }
    for (const auto& op : SceneRecording::painted(rec, Kind::fill, kSpeck)) {
      speckTop = std::min(speckTop, op.frame.minY());
      speckBottom = std::max(speckBottom, op.frame.minY());
    }
  }
  // Falling grains run from just under the neck (64) down to 114, rising ones from 110 up to the neck; the
  // specks from 72 to 110.
  struct Run {
    const char* name;
    double seen, bound;
    bool lower;  // the bound is a lower one (the run's top) or an upper one
    bool open;   // the run never quite reaches its bound
  };
  const Run runs[] = {{"falling top", fallTop, 68, true, false}, {"falling bottom", fallBottom, 114, false, true},
                      {"rising top", riseTop, 64, true, true},   {"rising bottom", riseBottom, 110, false, false},
                      {"speck top", speckTop, 72, true, false},  {"speck bottom", speckBottom, 110, false, true}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    const bool inside =
        r.lower ? (r.open ? r.seen > r.bound : r.seen >= r.bound) : (r.open ? r.seen < r.bound : r.seen <= r.bound);
    EXPECT_TRUE(inside) << r.seen << " against " << r.bound;
    EXPECT_NEAR(r.seen, r.bound, 2) << "the run reaches its end";
  }

  // The heap's curve has its control point at 96 − 4·POUR.
  for (double pour : {0.0, 0.5, 1.0}) {
    const RecordingPainter rec = scenes.draw(GlassView{0.5, pour, 0, 0, true}, {300, 128}, 1000);
    const auto sand = SceneRecording::painted(rec, Kind::fill, kSand.withOpacity(0.85));
    ASSERT_EQ(sand.size(), 2u);  // the upper sand, then the heap
    EXPECT_DOUBLE_EQ(sand[1].path.elements()[1].points[0].y, 96 - 4 * pour);
  }
}

TEST(GlassView, WithThePedalOffGrainsFreezeWhileSpecksDrift) {
  SceneRecording scenes;
  const GlassView off{0.5, 0.5, 0.5, 1, false};
  auto tops = [&](double t, const Color& c) {
    std::vector<double> out;
    for (const auto& op : SceneRecording::painted(scenes.draw(off, {300, 128}, t), Kind::fill, c))
      out.push_back(op.frame.minY());
    return out;
  };
  EXPECT_EQ(tops(1000, kSand.withOpacity(0.8)), tops(1003.3, kSand.withOpacity(0.8)));
  EXPECT_EQ(tops(1000, kSand.withOpacity(0.95)), tops(1003.3, kSand.withOpacity(0.95)));
  EXPECT_NE(tops(1000, kSpeck), tops(1000.2, kSpeck));
  // Still grains stand at fmod(13.7·i, span): grain 0 falling from the neck's foot.
  GlassView still{0.5, 0.5, 0, 0, false};
  EXPECT_DOUBLE_EQ(still.grainTop(0, 128, 1234.5), 68);
  EXPECT_DOUBLE_EQ(still.grainTop(4, 128, 1234.5), 68 + std::fmod(13.7 * 4, 46));
}

TEST(GlassView, AWideSceneKeepsTheStandCentredAndUnscaled) {
  SceneRecording scenes;
  for (double w : {96.0, 300.0, 600.0}) {
    SCOPED_TRACE(w);
    const auto posts = SceneRecording::painted(scenes.draw(GlassView{}, {w, 128}, 1000), Kind::fill, kPost);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_NEAR(posts[0].frame.minX(), w / 2 - 46.5, 1e-9);
    EXPECT_NEAR(posts[1].frame.maxX(), w / 2 + 46.5, 1e-9);
    EXPECT_NEAR(posts[0].frame.height(), 128 - 16, 1e-9);
  }
}

}  // namespace
}  // namespace k72

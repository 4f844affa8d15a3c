// The lighthouse face and its station scene: texts and sizes, the horn tap and its wrap, the beam's rate, parked
// angle, spread and brightness, the fog band, the fixed star field, drifting waves and hostile knobs.
#include "src/dsp/RigParams.h"
#include "src/ui/faces/LighthouseFace.h"
#include "src/ui/faces/StationView.h"
#include "src/ui/kit/FaceKeys.h"
#include "tests/ui/MainScreenFixture.h"
#include "tests/ui/SceneRecording.h"

#include "platform/ui/UI.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace k72 {
namespace {

using namespace ui;
using Kind = RecordingPainter::Kind;
using k72test::rigWithBoard;
using k72test::SceneRecording;

// Checks the lighthouse in two ways: the whole face runs in the main-screen fixture, where taps
// must reach the shared horn counter without changing the rig, and the station scene is drawn
// alone at chosen knobs and times. The scene tests read the recorded gradients, fills and strokes,
// telling shapes apart by paint type and colour. Drawing the same size at two times separates what
// moves from what must stay still.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const Color kLamp = Color::rgb255(243, 226, 188);
const Color kWave = Color::rgb255(58, 74, 102, 0.5);

class LighthouseFaceTest : public k72test::MainScreenFixture {
 protected:
  // Hides the fixture's function of the same name and hands it this face, so the tests choose only
  // the roominess and the window size.
  Harness& showFace(bool roomy = false, Size size = {420, 330}) {
    return MainScreenFixture::showFace(View(LighthouseFace{}), roomy, size);
  }
};

TEST_F(LighthouseFaceTest, ShowsItsTextsKnobsAndSceneSizes) {
  make(rigWithBoard("LIGHT", {PedalKind::lighthouse}));
  for (bool roomy : {false, true}) {
    SCOPED_TRACE(roomy);
    // The 600-point window leaves spare height, which the roomy scene must use to grow past 128
    // points while the compact one stays at exactly 128.
    Harness& h = showFace(roomy, {420, 600});
    for (const char* text :
         {"LH-55 · LIGHTHOUSE", "ONE LIGHT SINCE 1855", "TAP THE TOWER FOR THE HORN", "BEAM", "LENS", "FOG", "MIX"}) {
      EXPECT_TRUE(h.exists(Query::text(text))) << text;
    }
    // Knob ids count from 0, so four knobs end at "3".
    EXPECT_FALSE(h.exists(Query::id("4")));
    // Dial size plus 4, a gap of 3 and a label of about 10.5: 53.5 points compact and 65.5 roomy.
    EXPECT_NEAR(h.find(Query::id("3")).frame.height(), (roomy ? 48 : 36) + 4 + 3 + 10.5, 0.5);
    const double scene = h.find(Query::id("station")).frame.height();
    if (roomy) {
      EXPECT_GT(scene, 128);
    } else {
      EXPECT_DOUBLE_EQ(scene, 128);
    }
  }
}

// The whole scene is one tap target, so sky, sea and tower must each add exactly one. The running
// expected value would also expose a tap that counted twice.
TEST_F(LighthouseFaceTest, ATapAnywhereOnTheSceneSoundsTheHornOnceAndTheCounterWraps) {
  make(rigWithBoard("LIGHT", {PedalKind::lighthouse}));
  Harness& h = showFace(false);
  const Rig rig = controller->rig.get();
  const Rect scene = h.find(Query::id("station")).frame;
  const Point spots[] = {{scene.minX() + 4, scene.minY() + 4},                  // sky
                         {scene.minX() + 20, scene.maxY() - 4},                 // sea
                         {scene.minX() + 0.78 * scene.width(), scene.midY()}};  // tower
  std::int32_t expected = params().lhHornTap.load();
  for (Point p : spots) {
    h.tap(p);
    EXPECT_EQ(params().lhHornTap.load(), ++expected);
  }
  // At the largest 32-bit value the next tap must wrap to the smallest. A plain signed increment
  // there would be undefined behaviour in C++.
  params().lhHornTap.store(std::numeric_limits<std::int32_t>::max());
  h.tap(Query::id("station"));
  EXPECT_EQ(params().lhHornTap.load(), std::numeric_limits<std::int32_t>::min());
  // The horn is a momentary event, so it leaves the rig as it was and shows no toast.
  EXPECT_EQ(controller->rig.get(), rig);
  EXPECT_FALSE(toast().has_value());
}

// The angle while on is time times rate in radians and is not reduced to one turn: at 0.125 turns
// a second, 100 seconds give 12.5 turns, about 78.5. While off it is a constant 2.2, whatever the
// time or the BEAM value.
TEST(StationView, BeamTurnsAtTheRotorsRateWhileOnAndParksWhileOff) {
  EXPECT_FLOAT_EQ(StationView{0}.turnsPerSecond(), 0.125f);  // once every 8 s
  EXPECT_FLOAT_EQ(StationView{1}.turnsPerSecond(), 8.025f);
  const StationView on{0, 0.5, 0, true};
  EXPECT_NEAR(on.beamAngle(100), 2 * std::numbers::pi * 100 * 0.125, 1e-9);
  EXPECT_DOUBLE_EQ((StationView{1, 0.5, 0, false}.beamAngle(777.7)), 2.2);

  // Parked, the main beam points left and down, the back beam left and up; both still while the waves drift.
  SceneRecording scenes;
  const StationView off{0.9, 0.5, 0, false};
  const RecordingPainter a = scenes.draw(off, {300, 128}, 1000), b = scenes.draw(off, {300, 128}, 1001.3);
  const auto beams = SceneRecording::gradients<RadialGradient>(a);
  ASSERT_EQ(beams.size(), 2u);
  // Both beams are measured from the gradient's own centre, so the test needs no copy of the
  // lamp's position.
  const Point lamp = std::get<RadialGradient>(beams[0].paint).center;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& far = beams[i].path.elements()[1].points[0];
    EXPECT_LT(far.x, lamp.x);
    // Since y grows downwards, a larger y than the lamp's means the main beam points down.
    if (i == 0) {
      EXPECT_GT(far.y, lamp.y);
    } else {
      EXPECT_LT(far.y, lamp.y);
    }
    EXPECT_EQ(beams[i].path, SceneRecording::gradients<RadialGradient>(b)[i].path);
  }
  // The waves must differ between the two recordings; otherwise the equal beams could simply come
  // from a scene that ignores its clock.
  EXPECT_NE(SceneRecording::painted(a, Kind::stroke, kWave)[0].path,
            SceneRecording::painted(b, Kind::stroke, kWave)[0].path);
}

TEST(StationView, LensSetsSpreadAndBrightnessAndFogItsBand) {
  SceneRecording scenes;
  struct LensRow {
    double lens, spread, main;
  };
  // Opening the lens from 0 to 1 widens the half spread from 0.1 to 0.2 and brightens the main
  // beam from 0.22 to 0.55. The back beam keeps 0.3 of that, so 0.066 and 0.165.
  for (const LensRow& r : {LensRow{0, 0.1, 0.22}, LensRow{1, 0.2, 0.55}}) {
    SCOPED_TRACE(r.lens);
    const StationView s{0.35, r.lens, 0, true};
    EXPECT_NEAR(s.halfSpread(), r.spread, 1e-12);
    const auto beams = SceneRecording::gradients<RadialGradient>(scenes.draw(s, {300, 128}, 1000));
    ASSERT_EQ(beams.size(), 2u);
    const auto& main = std::get<RadialGradient>(beams[0].paint);
    EXPECT_NEAR(main.gradient.stops.front().color.opacity, r.main, 1e-12);
    EXPECT_NEAR(std::get<RadialGradient>(beams[1].paint).gradient.stops.front().color.opacity, 0.3 * r.main, 1e-12);
    EXPECT_DOUBLE_EQ(main.gradient.stops.back().color.opacity, 0);
    EXPECT_DOUBLE_EQ(main.startRadius, 2);
    EXPECT_NEAR(main.endRadius, 0.81 * 300, 1e-9);
  }

  struct FogRow {
    double fog;
    bool band;
    double top;
  };
  // The band appears only above 0.03, and with a visible strength at once: 0.031 gives 0.38 ·
  // 0.031 + 0.05, about 0.062, rising to 0.43 at full fog.
  for (const FogRow& r : {FogRow{0.03, false, 0}, FogRow{0.031, true, 0.38 * 0.031 + 0.05}, FogRow{1, true, 0.43}}) {
    SCOPED_TRACE(r.fog);
    const auto linear =
        SceneRecording::gradients<LinearGradient>(scenes.draw(StationView{0.35, 0.5, r.fog}, {300, 128}, 1000));
    ASSERT_EQ(linear.size(), r.band ? 2u : 1u);  // the sky, then the fog
    // Without a band the last linear gradient is the sky, which the checks below must not measure.
    if (!r.band) continue;
    const auto& fog = linear.back();  // drawn over everything else
    EXPECT_NEAR(std::get<LinearGradient>(fog.paint).gradient.stops.front().color.opacity, r.top, 1e-12);
    EXPECT_NEAR(fog.frame.minY(), 0.66 * 128 - 22, 1e-9);
  }
}

TEST(StationView, StarsComeFromTheFixedScatterAndNeverMove) {
  // The first star from the generator started at 0x1855, written out here step by step.
  std::uint32_t x = 0x1855;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  // The order of the two draws matters: the first number places the star across, the second down.
  // The first step yields 1650295760, whose last three digits, 760, put the star at 0.76 · 300 =
  // 228 points.
  const double left = double(next() % 1000) / 1000 * 300;
  const double top = double(next() % 1000) / 1000 * 128 * 0.45;

  SceneRecording scenes;
  const Color star = kLamp.withOpacity(0.5);
  const auto first =
      SceneRecording::painted(scenes.draw(StationView{0.5, 0.5, 0, true}, {300, 128}, 1000), Kind::fill, star);
  // Knobs, the on state and the time all differ from the first drawing, so equal paths show that
  // the stars depend on none of them.
  const auto later =
      SceneRecording::painted(scenes.draw(StationView{0.9, 0.1, 1, false}, {300, 128}, 5555), Kind::fill, star);
  ASSERT_EQ(first.size(), 18u);
  EXPECT_NEAR(first[0].frame.minX(), left, 1e-9);
  EXPECT_NEAR(first[0].frame.minY(), top, 1e-9);
  EXPECT_NEAR(first[0].frame.width(), 1.4, 1e-9);
  ASSERT_EQ(later.size(), 18u);
  for (std::size_t i = 0; i < 18; ++i) EXPECT_EQ(first[i].path, later[i].path);
  for (const auto& op : first) EXPECT_LE(op.frame.minY(), 128 * 0.45);
}

// 1e308 is finite, yet multiplying it can overflow to infinity, so it is tried beside the values
// that are not finite to begin with.
TEST(StationView, HostileKnobsDrawFiniteShapes) {
  SceneRecording scenes;
  for (double v : {kNaN, kInf, -kInf, 1e308, -1e308}) {
    SCOPED_TRACE(v);
    const RecordingPainter rec = scenes.draw(StationView{v, v, v, true}, {300, 128}, 800000.25);
    for (const auto& op : rec.ops()) {
      // Only fills and strokes carry the shapes under test, so other operations are skipped.
      if (op.kind != Kind::fill && op.kind != Kind::stroke) continue;
      EXPECT_TRUE(std::isfinite(op.frame.minX()) && std::isfinite(op.frame.maxY()));
    }
  }
}

}  // namespace
}  // namespace k72

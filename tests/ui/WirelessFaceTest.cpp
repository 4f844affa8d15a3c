// The wireless face and its dial: texts, the station readout and the needle for DIAL, the station tap from the
// injected random source, drift, static and glow with the pedal on and off, the dial's geometry and hostile knobs.
#include "src/ui/faces/DialView.h"
#include "src/ui/faces/WirelessFace.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/RandomSource.h"
#include "tests/ui/MainScreenFixture.h"
#include "tests/ui/SceneRecording.h"

#include "platform/ui/UI.h"

#include <algorithm>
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
// The tests find the needle and the static specks in a recording by paint colour alone, so these
// two must equal what the dial paints with, opacity included.
const Color kNeedle = Color::rgb255(201, 79, 50);
const Color kSpeck = Color::rgb255(232, 220, 194, 0.35);

// A test calls make() with its rig before showFace(), because the face reads its knobs from the
// controller's rig.
class WirelessFaceTest : public k72test::MainScreenFixture {
 protected:
  Harness& showFace(bool roomy = false, Size size = {420, 330}) {
    return MainScreenFixture::showFace(View(WirelessFace{}), roomy, size);
  }
  // The needle's x within the dial.
  double needleX(Harness& h) {
    // Records a fresh frame of the whole face and subtracts the dial's left edge, so the result
    // compares directly with DialView's own coordinates. A missing needle fails the expectation
    // and returns 0 instead of indexing an empty vector.
    const auto needles = SceneRecording::painted(h.record(), Kind::stroke, kNeedle);
    EXPECT_EQ(needles.size(), 1u);
    return needles.empty() ? 0 : needles[0].targetFrame().minX() - h.find(Query::id("dial")).frame.minX();
  }
};

TEST_F(WirelessFaceTest, ShowsItsTextsAndTheStationReadoutInTheHeader) {
  make(rigWithBoard("RADIO", {PedalKind::wireless}));
  for (bool roomy : {false, true}) {
    SCOPED_TRACE(roomy);
    // The height of 600 is the same for both layouts, so the scene's height differs by layout and
    // not by the space offered: only the roomy one grows past 128.
    Harness& h = showFace(roomy, {420, 600});
    for (const char* text :
         {"AM-54 · WIRELESS", "TAP THE DIAL TO FIND ANOTHER STATION", "DIAL", "DRIFT", "STATIC", "GLOW", "MIX"}) {
      EXPECT_TRUE(h.exists(Query::text(text))) << text;
    }
    // The scale runs from station 54 to 160, so 0.4 gives 54 + 0.4 * 106 = 96.4, read as station
    // 96.
    const Found readout = h.find(Query::text("960 KC"));  // the default DIAL 0.4: station 96
    EXPECT_EQ(readout.font, Font::monospaced(10, FontWeight::medium));
    EXPECT_DOUBLE_EQ(readout.tracking, 1);
    EXPECT_EQ(readout.color(), Palette::accentSoft);
    EXPECT_NEAR(h.find(Query::id("4")).frame.height(), (roomy ? 48 : 36) + 4 + 3 + 10.5, 0.5);
    const double scene = h.find(Query::id("dial")).frame.height();
    if (roomy) {
      EXPECT_GT(scene, 128);
    } else {
      EXPECT_DOUBLE_EQ(scene, 128);
    }
  }
}

TEST_F(WirelessFaceTest, DialSetsTheReadoutAndTheNeedle) {
  struct Row {
    double dial;
    const char* readout;
  };
  // The last row lies below the knob's range and must read and point like 0.
  const Row rows[] = {{0, "540 KC"}, {1, "1600 KC"}, {0.5, "1070 KC"}, {0.4, "960 KC"}, {-2, "540 KC"}};
  Rig rig = rigWithBoard("RADIO", {PedalKind::wireless});
  rig.chain[0].knobs = {0.4, 0.0};  // no drift: the needle stands on its station
  make(rig);
  Harness& h = showFace();
  const double w = h.find(Query::id("dial")).frame.width();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dial);
    // Edits a copy of the current rig and changes knob 0 alone, so the drift stays at zero and the
    // needle can be checked to 1e-9.
    Rig edited = controller->rig.get();
    edited.chain[0].knobs[0] = r.dial;
    controller->apply(edited);
    h.update();
    EXPECT_TRUE(h.exists(Query::text(r.readout)));
    // The needle follows the knob itself, not the rounded station: on a dial 300 wide, 0.4 puts it
    // at 18 + 264 * 0.4 = 123.6, while station 96 lies near 122.6.
    EXPECT_NEAR(needleX(h), 18 + (w - 36) * std::clamp(r.dial, 0.0, 1.0), 1e-9);
  }
}

TEST_F(WirelessFaceTest, AStationTapDrawsDialFromTheInjectedSourceWithinTheBand) {
  make(rigWithBoard("RADIO", {PedalKind::wireless}));
  Harness& h = showFace();
  for (std::uint64_t seed : {1u, 2u, 77u}) {
    SCOPED_TRACE(seed);
    // A twin of the injected source. It predicts the tap's value only while the tap's draw is the
    // first taken after inject(), so a new draw ahead of it would break the match.
    RandomSource same(seed);
    RandomSource::inject(seed);
    h.tap(Query::id("dial"));
    h.update();
    const double dial = controller->rig.get().config(PedalKind::wireless).knobs[0];
    EXPECT_DOUBLE_EQ(dial, WirelessFace::randomDial(same));
    EXPECT_TRUE(h.exists(Query::text(WirelessFace::readout(controller->wirelessStation()))));
  }
  // Every draw lands between 590 and 1550 KC.
  RandomSource random(12345);
  // The bounds start crossed so that the first draw replaces both.
  double lo = 1, hi = 0;
  for (int i = 0; i < 5000; ++i) {
    const double v = WirelessFace::randomDial(random);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_GE(lo, 0.05);
  EXPECT_LE(hi, 0.95);
  // Both ends must nearly be reached, or a source stuck in mid-band would pass. The fixed seed
  // makes the outcome repeatable.
  EXPECT_LT(lo, 0.051);
  EXPECT_GT(hi, 0.949);
}

TEST(DialView, DriftAndStaticShowOnlyWhileOnAndGlowAlways) {
  SceneRecording scenes;
  const Size size{300, 128};
  struct Row {
    bool on;
    double drift, statik;
    int specks;
    double maxWander;
  };
  // Specks are 26 times the static, truncated: 0.04 gives 1.04, so one. The wander limit is 6
  // points times the drift.
  const Row rows[] = {
      {false, 1, 1, 0, 0},    // off: a still needle and no static
      {true, 0, 1, 26, 0},    // DRIFT 0: exactly on the station
      {true, 1, 0.03, 0, 6},  // 0.78 specks truncate to none
      {true, 1, 0.02, 0, 6},  // at or below 0.02: none
      {true, 0.5, 0.04, 1, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.drift) + " " + std::to_string(r.statik) + (r.on ? " on" : " off"));
    const DialView dial{0.5, r.drift, r.statik, 0.4, r.on};
    EXPECT_EQ(dial.speckCount(), r.specks);
    double wander = 0;
    for (int i = 0; i < 300; ++i) {
      // 300 samples span about 52 seconds, enough for the slow wander to come near its limit.
      const double t = 100000 + i * 0.173;
      const RecordingPainter rec = scenes.draw(dial, size, t);
      EXPECT_EQ(SceneRecording::painted(rec, Kind::fill, kSpeck).size(), std::size_t(r.specks));
      // 150 is the needle's rest position for a dial of 0.5: 18 + 264 * 0.5.
      wander = std::max(wander, std::abs(SceneRecording::painted(rec, Kind::stroke, kNeedle)[0].frame.minX() - 150));
    }
    EXPECT_LE(wander, r.maxWander + 1e-9);
    if (r.maxWander > 0) {
      // The lower bound catches a needle that barely moves: at full drift it must pass 3.6 points.
      EXPECT_GT(wander, 0.6 * r.maxWander) << "the needle wanders nearly its whole reach";
    }
  }
  // GLOW lights the glass whether or not the pedal is on.
  for (bool on : {false, true}) {
    for (double glow : {0.0, 1.0}) {
      const auto glass =
          SceneRecording::gradients<RadialGradient>(scenes.draw(DialView{0.5, 0, 0, glow, on}, size, 1000));
      ASSERT_EQ(glass.size(), 1u);
      // Opacity runs from 0.12 with the glow at 0 to 0.52 at 1.
      EXPECT_NEAR(std::get<RadialGradient>(glass[0].paint).gradient.stops.front().color.opacity, 0.4 * glow + 0.12,
                  1e-12);
    }
  }
}

TEST(DialView, StaticChangesTwentyTimesASecond) {
  SceneRecording scenes;
  const DialView dial{0.5, 0, 1, 0.4, true};
  // Frames come back in paint order, so comparing two results compares both the number of specks
  // and their positions.
  auto specks = [&](double t) {
    std::vector<Rect> out;
    for (const auto& op : SceneRecording::painted(scenes.draw(dial, {300, 128}, t), Kind::fill, kSpeck))
      out.push_back(op.frame);
    return out;
  };
  // The frame number is the time multiplied by 20 and truncated: 20000.2 and 20000.8 share a
  // frame, 20001.2 starts the next.
  EXPECT_EQ(specks(1000.01), specks(1000.04));  // frame 20000 both times
  EXPECT_NE(specks(1000.04), specks(1000.06));  // frame 20001
  EXPECT_EQ(DialView::staticSeed(0), 84u);
  EXPECT_EQ(DialView::staticSeed(0.05), 2654435761u + 84u);
  // The product exceeds 32 bits and wraps, which is well defined for unsigned arithmetic.
  EXPECT_EQ(DialView::staticSeed(1000.04), std::uint32_t(20000u * 2654435761u + 84u));
  // Specks stay on the glass.
  for (const Rect& r : specks(1000.5)) {
    // The limits hold for a speck's top left corner: 10 points in from either side, and the
    // glass's own 14 to 102 vertically.
    EXPECT_GE(r.minX(), 10);
    EXPECT_LE(r.minX(), 290);
    EXPECT_GE(r.minY(), 14);
    EXPECT_LE(r.minY(), 102);
  }
}

TEST(DialView, GeometryOnA128PointDial) {
  SceneRecording scenes;
  const double w = 300;
  const RecordingPainter rec = scenes.draw(DialView{0.4, 0, 0, 0.4, false}, {w, 128}, 1000);
  const auto glass = SceneRecording::gradients<RadialGradient>(rec);
  ASSERT_EQ(glass.size(), 1u);
  EXPECT_NEAR(glass[0].frame.minY(), 14, 1e-9);
  EXPECT_NEAR(glass[0].frame.maxY(), 102, 1e-9);
  const auto needle = SceneRecording::painted(rec, Kind::stroke, kNeedle);
  ASSERT_EQ(needle.size(), 1u);
  // The needle stops 6 points short of the glass at both ends.
  EXPECT_DOUBLE_EQ(needle[0].frame.minY(), 20);
  EXPECT_DOUBLE_EQ(needle[0].frame.maxY(), 96);
  EXPECT_DOUBLE_EQ(needle[0].strokeStyle.lineWidth, 1.6);
  EXPECT_EQ(rec.texts(), (std::vector<std::string>{"55", "70", "90", "110", "140", "160", "AM"}));
  // The first numeral stands one station right of the scale's left end; the last on its right end.
  EXPECT_NEAR(DialView::stationX(55, w), 18 + (w - 36) / 106, 1e-12);
  EXPECT_NEAR(DialView::stationX(160, w), w - 18, 1e-12);
}

TEST(DialView, HostileKnobsKeepTheStaticBounded) {
  SceneRecording scenes;
  // NaN fails every ordered comparison, so a plain range check can let it through, and converting
  // it or a huge double to an integer is undefined. 26.0 is an ordinary number that would ask for
  // 676 specks if left unclamped.
  for (double v : {kNaN, kInf, -kInf, 1e308, -1e308, 26.0}) {
    SCOPED_TRACE(v);
    const DialView dial{v, v, v, v, true};
    EXPECT_LE(dial.speckCount(), DialView::kMaxSpecks);
    // At this time the static's frame number is 2e13, far beyond 32 bits.
    const RecordingPainter rec = scenes.draw(dial, {300, 128}, 1e12);
    // The literal 26 holds the painted count even if kMaxSpecks is raised.
    EXPECT_LE(SceneRecording::painted(rec, Kind::fill, kSpeck).size(), 26u);
    for (const auto& op : rec.ofKind(Kind::stroke)) EXPECT_TRUE(std::isfinite(op.frame.minX()));
  }
}

}  // namespace
}  // namespace k72

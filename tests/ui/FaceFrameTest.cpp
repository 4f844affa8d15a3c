// The themed faces' frame: colour tables, lamp and stomp ring, knob values and homes, roomy sizes, and the
// controller calls of knobs and the stomp switch.
#include "src/ui/faces/FaceFrame.h"
#include "src/ui/faces/FacePalette.h"
#include "src/ui/faces/StompSwitch.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/Knob.h"
#include "tests/ui/MainScreenFixture.h"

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

// The tests render a themed face in a harness and check it from two sides: the recorded paint
// operations, picked out by colour and width, and the controller's rig and toast after taps and
// drags. Tests that involve a controller first call make with a rig, then show the face, so that
// lamp, knobs and stomp switch work against that rig. A few tests need neither and check the
// colour tables, the stomp switch alone or the knob value rules directly.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fills and strokes drawn in colour `c` whose frame is `w` points wide.
std::vector<RecordingPainter::Op> drawn(Harness& h, Kind kind, const Color& c, double w) {
  std::vector<RecordingPainter::Op> out;
  for (const auto& op : h.record().ofKind(kind)) {
    // A gradient paint gives null here and is skipped, so the plate's own fill can't be counted.
    const Color* p = std::get_if<Color>(&op.paint);
    if (p && *p == c && std::abs(op.frame.width() - w) < 0.01) out.push_back(op);
  }
  return out;
}

// A face of `kind` on the frame: a plain scene block and every knob of the kind.
View testFace(PedalKind kind, bool roomy) {
  return FaceFrame{.kind = kind,
                   .title = "TITLE",
                   .subtitle = FaceFrame::subtitleText("SUB"),
                   .blocks = {FaceFrame::sceneFrame(View(Color::rgb255(1, 2, 3)), roomy).id("scene")},
                   .knobSize = FaceFrame::knobSizeFor(kind, roomy)};
}

TEST(FacePalette, OnlyTheThemedKindsHaveColoursLightFirst) {
  for (PedalKind kind : allPedalKinds) {
    SCOPED_TRACE(rawValue(kind));
    const bool themed = rawValue(kind) >= 6 && rawValue(kind) <= 11;
    auto palette = facePalette(kind);
    EXPECT_EQ(palette.has_value(), themed);
    EXPECT_EQ(faceAccent(kind).has_value(), themed);
    // The other kinds have no palette to dereference, so their checks end here.
    if (!palette) continue;
    // The channel sum stands in for brightness. Both comparisons are strict, so two entries with
    // equal sums would fail.
    auto sum = [](const Color& c) { return c.red + c.green + c.blue; };
    EXPECT_GT(sum((*palette)[0]), sum((*palette)[1]));
    EXPECT_GT(sum((*palette)[1]), sum((*palette)[2]));
    for (const Color& c : *palette) EXPECT_EQ(c.opacity, 1);
  }
  EXPECT_EQ(facePalette(PedalKind::quartz)->front(), Color::rgb255(88, 93, 102));
  EXPECT_EQ(facePalette(PedalKind::wireless)->back(), Color::rgb255(30, 20, 15));
  EXPECT_EQ(faceAccent(PedalKind::springs), Color::rgb255(157, 195, 176));
}

TEST(StompSwitch, RingLightsWhenOnAndTheWholeRectangleTaps) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    // Declared before the harness because the tap handler holds a reference to it.
    int taps = 0;
    Harness h(View(StompSwitch{on, [&taps] { ++taps; }}).id("stomp"), {100, 100});
    const Color ring = on ? Palette::accent : Palette::hairline;
    auto rings = drawn(h, Kind::stroke, ring, 36);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_DOUBLE_EQ(rings[0].strokeStyle.lineWidth, 1.5);
    EXPECT_EQ(drawn(h, Kind::stroke, Palette::metalDeep, 30).size(), 1u);
    EXPECT_TRUE(h.record().texts().empty());
    Rect r = h.find(Query::id("stomp")).frame;
    EXPECT_DOUBLE_EQ(r.width(), 40);
    EXPECT_DOUBLE_EQ(r.height(), 34);
    // This point is 19 across and 16 up from the middle of the 40 by 34 rectangle, about 24.8
    // away, which is more than the ring's half width of 18.
    h.tap({r.minX() + 1, r.minY() + 1});  // a corner, outside the cap
    EXPECT_EQ(taps, 1);
  }
}

class FaceFrameTest : public k72test::MainScreenFixture {};

TEST_F(FaceFrameTest, AKindOffTheBoardShowsDefaultsADarkLampAndToastsOff) {
  make(rigWithBoard("NO QUARTZ", {PedalKind::comp}));
  Harness& h = show(testFace(PedalKind::quartz, false), {400, 300});
  // An unlit lamp is a well fill with a hairline edge, both 8 wide; a lit one is filled with the
  // accent.
  EXPECT_EQ(drawn(h, Kind::fill, Palette::well, 8).size(), 1u);
  EXPECT_EQ(drawn(h, Kind::stroke, Palette::hairline, 8).size(), 1u);
  EXPECT_TRUE(drawn(h, Kind::fill, Palette::accent, 8).empty());
  EXPECT_EQ(drawn(h, Kind::stroke, Palette::hairline, 36).size(), 1u);

  // A copy of the whole rig, so the comparison after the tap would catch a change to any pedal,
  // not just this one.
  const Rig before = controller->rig.get();
  h.tap(Query::id("stomp"));
  EXPECT_EQ(controller->rig.get(), before);
  EXPECT_EQ(toast(), "QZ-69 OFF");
}

TEST_F(FaceFrameTest, AnEngagedPedalLightsLampAndRingAndTheStompBypassesIt) {
  make(rigWithBoard("QUARTZ", {PedalKind::quartz}));
  Harness& h = show(testFace(PedalKind::quartz, false), {400, 300});
  EXPECT_EQ(drawn(h, Kind::fill, Palette::accent, 8).size(), 1u);
  EXPECT_EQ(drawn(h, Kind::stroke, Palette::accent, 36).size(), 1u);
  h.tap(Query::id("stomp"));
  // The view must be brought up to date with the changed rig before the lamp and ring are recorded
  // again.
  h.update();
  EXPECT_FALSE(controller->rig.get().config(PedalKind::quartz).enabled);
  EXPECT_EQ(toast(), "QZ-69 OFF");
  EXPECT_EQ(drawn(h, Kind::fill, Palette::well, 8).size(), 1u);
  EXPECT_EQ(drawn(h, Kind::stroke, Palette::hairline, 36).size(), 1u);
}

TEST(FaceFrame, KnobValuesFallBackAndAreClampedForShowing) {
  PedalConfig c{PedalKind::caravan, true, {0.2, kNaN, 1.7, -0.4}};
  struct Row {
    int index;
    double shown, home;
  };
  const Row rows[] = {
      {0, 0.2, 0.45},   // stored
      {1, 0.5, 0.5},    // not a number: the default
      {2, 1.0, 0.35},   // above the range
      {3, 0.0, 0.4},    // below it
      {4, 0.45, 0.45},  // beyond the stored list: the default
      {5, 0.5, 0.5},    // beyond the defaults too
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_DOUBLE_EQ(FaceFrame::knobValue(c, r.index), r.shown);
    EXPECT_DOUBLE_EQ(FaceFrame::homeValue(PedalKind::caravan, r.index), r.home);
  }
  // The shown value never changes what is stored.
  EXPECT_TRUE(std::isnan(c.knobs[1]));
}

TEST_F(FaceFrameTest, TurningAKnobPastTheStoredListStoresItPadded) {
  Rig rig = rigWithBoard("SHORT", {PedalKind::lighthouse});
  // One stored value leaves indexes 1 and 2 missing, so the turn has to lengthen the list.
  rig.chain[0].knobs = {0.1};
  make(rig);
  Harness& h = show(testFace(PedalKind::lighthouse, false), {400, 300});
  // FOG (index 2) shows its default 0.25; a drag up by a tenth of the knob's travel makes it 0.35.
  Rect fog = h.find(Query::id("2")).frame;
  Point c{fog.midX(), fog.minY() + 20};
  // y grows downwards, so subtracting moves the pointer up, which raises the value.
  h.drag(c, {c.x, c.y - Knob::kTravel / 10}, 5);
  const PedalConfig stored = controller->rig.get().config(PedalKind::lighthouse);
  // The list grows only as far as the turned knob: index 2 needs three entries.
  ASSERT_EQ(stored.knobs.size(), 3u);
  EXPECT_DOUBLE_EQ(stored.knobs[0], 0.1);
  EXPECT_DOUBLE_EQ(stored.knobs[1], 0.5);  // padded by the controller
  EXPECT_NEAR(stored.knobs[2], 0.35, 1e-9);
}

TEST_F(FaceFrameTest, DoubleTapReturnsAKnobToItsKindsDefault) {
  Rig rig = rigWithBoard("HOME", {PedalKind::hourglass});
  // Every knob starts away from its default, so reading 0.15 afterwards can only come from the
  // reset.
  rig.chain[0].knobs = {0.9, 0.9, 0.9, 0.9, 0.9};
  make(rig);
  Harness& h = show(testFace(PedalKind::hourglass, false), {400, 300});
  h.doubleTap(Query::id("3"));
  EXPECT_DOUBLE_EQ(controller->rig.get().config(PedalKind::hourglass).knobs[3], 0.15);
}

TEST_F(FaceFrameTest, RoomyDecidesKnobSizeAndWhetherTheSceneMayGrow) {
  struct Row {
    PedalKind kind;
    bool roomy;
    double knob;
  };
  const Row rows[] = {
      {PedalKind::quartz, false, 40},   {PedalKind::quartz, true, 52},   {PedalKind::springs, false, 40},
      {PedalKind::springs, true, 52},   {PedalKind::caravan, false, 36}, {PedalKind::caravan, true, 48},
      {PedalKind::wireless, false, 36}, {PedalKind::wireless, true, 48},
  };
  // All four kinds sit on one board, so a single rig serves every row and only the face shown
  // changes.
  make(rigWithBoard("ALL", {PedalKind::quartz, PedalKind::springs, PedalKind::caravan, PedalKind::wireless}));
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(rawValue(r.kind)) + (r.roomy ? " roomy" : ""));
    Harness& h = show(testFace(r.kind, r.roomy), {420, 600});
    EXPECT_DOUBLE_EQ(FaceFrame::knobSizeFor(r.kind, r.roomy), r.knob);
    // The knob's frame includes its label: a 40 point knob gives 40 + 4 + 3 + 10.5 = 57.5, a 52
    // point one 69.5.
    EXPECT_NEAR(h.find(Query::id("0")).frame.height(), r.knob + 4 + 3 + 10.5, 0.5) << "dial, gap and label";
    const double scene = h.find(Query::id("scene")).frame.height();
    // At 600 high there is spare height: a roomy scene must take some of it, while the other stays
    // at exactly 128.
    if (r.roomy)
      EXPECT_GT(scene, 128);
    else
      EXPECT_DOUBLE_EQ(scene, 128);
  }
}

TEST_F(FaceFrameTest, PlateFillsItsFrameWithTheKindsGradientAndKnobsSitAtTheBottom) {
  make(rigWithBoard("SAND", {PedalKind::caravan}));
  Harness& h = show(testFace(PedalKind::caravan, false), {400, 500});
  // Fills come in painting order, so the first is the plate behind everything else. The list is
  // kept in a variable because the plate reference below points into it.
  auto fills = h.record().ofKind(Kind::fill);
  ASSERT_FALSE(fills.empty());
  const auto& plate = std::get<LinearGradient>(fills[0].paint);
  EXPECT_EQ(plate.gradient.stops.front().color, facePalette(PedalKind::caravan)->front());
  EXPECT_EQ(plate.start, UnitPoint::topLeading);
  EXPECT_EQ(plate.end, UnitPoint::bottomTrailing);
  EXPECT_DOUBLE_EQ(fills[0].targetFrame().height(), 500) << "the plate takes all the height";
  // The outline is the accent at 0.55 opacity and as wide as the whole 400 point face, which
  // separates it from narrower strokes.
  auto outline = drawn(h, Kind::stroke, faceAccent(PedalKind::caravan)->withOpacity(0.55), 400);
  ASSERT_EQ(outline.size(), 1u);
  // The knob row ends 12 points above the plate's bottom edge; the stomp switch hangs from its top, 6 down.
  const Rect knob = h.find(Query::id("0")).frame;
  EXPECT_NEAR(knob.maxY(), 500 - 12, 0.01);
  EXPECT_NEAR(h.find(Query::id("stomp")).frame.minY(), knob.minY(), 0.01);
  EXPECT_NEAR(h.find(Query::text("TITLE")).frame.minY(), 12, 3);
  EXPECT_EQ(h.find(Query::text("TITLE")).font, Font::monospaced(10, FontWeight::semibold));
  EXPECT_EQ(h.find(Query::text("SUB")).font, Font::monospaced(6.5, FontWeight::semibold));
}

}  // namespace
}  // namespace k72

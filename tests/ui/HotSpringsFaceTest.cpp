// The springs face: press and stir figures into the live block, release on end, cancel and teardown, the
// thermometer's drag, the temperature readout, the pool's ripple rules and the scene's heights.
#include "src/ui/faces/HotSpringsFace.h"
#include "src/ui/faces/PoolView.h"
#include "src/ui/faces/SpringsPress.h"
#include "src/ui/faces/Thermometer.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/main/PedalPanel.h"
#include "tests/ui/MainScreenFixture.h"

#include "platform/ui/UI.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace k72 {
namespace {

using namespace ui;
using k72test::rigWithBoard;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each change feeds the distance from the previous point into the stir: 4 points give 4 / 40 =
// 0.1, and 40 or more reach the cap of 1. A change without movement keeps 0.82 of the old stir, so
// 0.1 becomes 0.082.
TEST(SpringsPress, StirFiguresFollowTheMovementAndDecay) {
  struct Step {
    Point p;
    double stir;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a first change presses without stirring", {{{10, 10}, 0}}},
      {"40 points away stirs fully", {{{10, 10}, 0}, {{50, 10}, 1}}},
      {"4 points, then still", {{{10, 10}, 0}, {{14, 10}, 0.1}, {{14, 10}, 0.082}}},
      {"never beyond 1", {{{0, 0}, 0}, {{300, 0}, 1}, {{0, 0}, 1}, {{300, 400}, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh objects for each case, since stir and the last point carry over from one change to the
    // next.
    RigParams params;
    SpringsPress press;
    for (const Step& s : c.steps) {
      press.changed(s.p, &params);
      EXPECT_TRUE(press.holding);
      EXPECT_EQ(params.hsHold.load(), 1);
      EXPECT_NEAR(press.stir, s.stir, 1e-12);
      EXPECT_FLOAT_EQ(params.hsStir.load(), float(s.stir));
      EXPECT_EQ(press.touch->x, s.p.x);
    }
    // Release must also forget the last point. Otherwise the next press would measure its first
    // change from where the old one ended and start with a stir.
    press.release(&params);
    EXPECT_FALSE(press.holding);
    EXPECT_FALSE(press.touch || press.lastPoint);
    EXPECT_EQ(press.stir, 0);
    EXPECT_EQ(params.hsHold.load(), 0);
    EXPECT_EQ(params.hsStir.load(), 0.0f);
  }
}

TEST(PoolView, RippleCentreStaysEightPointsInsideAndOpacityFollowsTheState) {
  const Size size{200, 128};
  struct Row {
    std::optional<Point> touch;
    Point centre;
  };
  // Without a touch the ripple sits in the middle. With one, each axis is clamped on its own to
  // 8…192 and 8…120 for this size, so {-40, 500} lands on {8, 120}.
  const Row rows[] = {{std::nullopt, {100, 64}},
                      {Point{50, 60}, {50, 60}},
                      {Point{2, 3}, {8, 8}},
                      {Point{199, 127}, {192, 120}},
                      {Point{-40, 500}, {8, 120}}};
  for (const Row& r : rows) {
    PoolView pool;
    pool.touch = r.touch;
    EXPECT_EQ(pool.rippleCentre(size), r.centre);
  }
  struct Opacity {
    bool running, holding;
    double soak, opacity;
  };
  // Stopped, the base is 0.22 and soak is ignored; running, it is 0.35 + 0.30 × soak, with soak
  // held to at most 1 and NaN counted as 0. Holding adds 0.15, so a stopped pool under a finger
  // gives 0.22 + 0.15 = 0.37.
  const Opacity opacities[] = {{false, false, 1.0, 0.22}, {false, true, 0.0, 0.37},  {true, false, 1.0, 0.65},
                               {true, true, 0.0, 0.50},   {true, false, kNaN, 0.35}, {true, false, 7.0, 0.65}};
  for (const Opacity& o : opacities) {
    PoolView pool;
    pool.running = o.running;
    pool.holding = o.holding;
    pool.soak = o.soak;
    EXPECT_NEAR(pool.rippleOpacity(), o.opacity, 1e-12);
    EXPECT_EQ(pool.bubbleCount(), o.holding ? 5 : 3);
  }
}

TEST(Thermometer, DragKeepsItsStartAndClampsAndTheColumnHasAFloor) {
  const double h = 128;
  struct Row {
    double start, dy, value;
  };
  // Full travel is 0.85 of the height and dragging down lowers the value: 0.2 with dy = -0.085 × h
  // gives 0.2 + 0.1 = 0.3. Results are clamped to 0…1. A NaN movement leaves the start as it was,
  // and a NaN start still yields a usable number.
  const Row rows[] = {{0.5, 0.425 * h, 0},    {0.5, 2 * h, 0},  {0, -0.85 * h, 1},
                      {0.2, -0.085 * h, 0.3}, {0.5, kNaN, 0.5}, {kNaN, 10, 0}};
  for (const Row& r : rows) EXPECT_NEAR(Thermometer::dragValue(r.start, r.dy, h), r.value, 1e-12);
  EXPECT_EQ(Thermometer::dragValue(0.4, 30, 0), 0.4);  // no height: no travel
  // The column keeps a height of 10 at value 0, and a NaN value falls back to the same floor.
  EXPECT_EQ(Thermometer::columnHeight(0, 20), 10);
  EXPECT_NEAR(Thermometer::columnHeight(1, 128), 114, 1e-12);
  EXPECT_EQ(Thermometer::columnHeight(kNaN, 20), 10);
  EXPECT_EQ(Thermometer::fluid(0), Color::rgb255(157, 195, 176));
}

class HotSpringsFaceTest : public k72test::MainScreenFixture {
 protected:
  Harness& showFace(bool roomy = false, Size size = {420, 320}) {
    return show(View(HotSpringsFace{}).environment<PedalRoomyKey>(roomy), size);
  }
  // Reads the knob through the controller's rig rather than from the drawn column, so a drag
  // counts only once it has reached the stored settings.
  double knob4() const { return controller->rig.get().config(PedalKind::springs).value(4); }
};

TEST_F(HotSpringsFaceTest, TheReadoutShowsTheClampedTemperatureAndThePressChangesOnlyItsPrefix) {
  struct Row {
    double temp;
    const char* rest;
  };
  // The readout is 40 + 172 × value, rounded: 0.32 gives 95.04, shown as 95. Values outside 0…1
  // are clamped to the ends, while NaN reads as 95, the same as 0.32.
  const Row rows[] = {{0, "JACUMBA · HWY 80 · 40°F"},    {1, "JACUMBA · HWY 80 · 212°F"},
                      {0.32, "JACUMBA · HWY 80 · 95°F"}, {kNaN, "JACUMBA · HWY 80 · 95°F"},
                      {3.5, "JACUMBA · HWY 80 · 212°F"}, {-2, "JACUMBA · HWY 80 · 40°F"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.temp);
    Rig rig = rigWithBoard("SPRINGS", {PedalKind::springs});
    rig.chain[0].knobs[4] = r.temp;
    make(rig);
    Harness& h = showFace();
    EXPECT_TRUE(h.exists(Query::text(r.rest)));
    EXPECT_TRUE(h.exists(Query::text("PRESS THE WATER TO GO UNDER · MOVE TO STIR")));
    // Adding the prefix length to r.rest skips the place name and leaves only the temperature. The
    // length is in bytes, which matters because the middle dot takes more than one byte in UTF-8.
    EXPECT_EQ(HotSpringsFace::subtitle(true, controller->springsTempF()),
              std::string("UNDER · ") + (r.rest + std::string("JACUMBA · HWY 80 · ").size()));
    if (std::isnan(r.temp)) {
      // Clamping happens on reading only, and the rig keeps what it was given. isnan is needed
      // because NaN never compares equal to itself.
      EXPECT_TRUE(std::isnan(controller->rig.get().chain[0].knobs[4]));  // stored as given
    }
  }
}

TEST_F(HotSpringsFaceTest, APressHoldsTheSpringUnderUntilItEnds) {
  make(rigWithBoard("SPRINGS", {PedalKind::springs}));
  Harness& h = showFace();
  const Rect pool = h.find(Query::id("pool")).frame;
  EXPECT_DOUBLE_EQ(pool.height(), 128);
  const Point p = pool.center();
  h.pointer(0, PointerEvent::Phase::began, p);
  // The first change of a press never stirs, so this small move is what lifts hsStir above 0.
  h.pointer(0, PointerEvent::Phase::moved, {p.x + 4, p.y});
  h.update();
  EXPECT_EQ(params().hsHold.load(), 1);
  EXPECT_GT(params().hsStir.load(), 0.0f);
  EXPECT_TRUE(h.exists(Query::text("UNDER · 95°F")));
  EXPECT_TRUE(h.exists(Query::text("STIR THE WATER — LET GO AND THE SPRING VENTS")));
  EXPECT_EQ(h.find(Query::text("UNDER · 95°F")).color(), Palette::accentSoft);
  h.pointer(0, PointerEvent::Phase::ended, {p.x + 4, p.y});
  h.update();
  EXPECT_EQ(params().hsHold.load(), 0);
  EXPECT_EQ(params().hsStir.load(), 0.0f);
  EXPECT_TRUE(h.exists(Query::text("JACUMBA · HWY 80 · 95°F")));
}

TEST_F(HotSpringsFaceTest, ACancelledPressOrAFaceReplacedMidPressVents) {
  // Neither way out sends an ended event, so the release has to come from the cancellation or from
  // the face's removal. Each pass calls make again, so it does not lean on the state the other
  // left behind.
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "face replaced" : "drag cancelled");
    make(rigWithBoard("SPRINGS", {PedalKind::springs}));
    Harness& h = showFace();
    const Point p = h.find(Query::id("pool")).center();
    h.pointer(0, PointerEvent::Phase::began, p);
    h.pointer(0, PointerEvent::Phase::moved, {p.x + 20, p.y});
    h.update();
    ASSERT_EQ(params().hsHold.load(), 1);
    if (replace) {
      // The pointer is still down when the face disappears, leaving teardown as the only chance to
      // clear the hold.
      h.setRoot(View(Color::black()).environmentObject(controller));
    } else {
      h.pointer(0, PointerEvent::Phase::cancelled, {p.x + 20, p.y});
    }
    h.update();
    EXPECT_EQ(params().hsHold.load(), 0);
    EXPECT_EQ(params().hsStir.load(), 0.0f);
    // Applying a rig leaves the fields alone, so nothing else would have cleared them.
    controller->apply(rigWithBoard("OTHER", {PedalKind::springs}));
    EXPECT_EQ(params().hsHold.load(), 0);
  }
}

TEST_F(HotSpringsFaceTest, ThePedalPanelShowsEachFaceAndChoosingAnotherPedalMidPressVents) {
  make(rigWithBoard("THEMED", {PedalKind::quartz, PedalKind::springs, PedalKind::caravan}));
  // Springs comes last on purpose: the loop leaves it selected, and the press below needs its pool
  // on screen.
  const std::pair<PedalKind, const char*> faces[] = {{PedalKind::quartz, "QZ-69 · CHRONOGRAPH"},
                                                     {PedalKind::caravan, "CV-40 · SAHARA"},
                                                     {PedalKind::springs, "HS-95 · HOT SPRINGS"}};
  Harness& h = show(PedalPanel{.deskFill = true, .roomy = false}, {420, 400});
  for (const auto& [kind, title] : faces) {
    controller->selectedPedal = kind;
    h.update();
    EXPECT_TRUE(h.exists(Query::text(title))) << title;
  }
  const Point p = h.find(Query::id("pool")).center();
  h.pointer(0, PointerEvent::Phase::began, p);
  h.pointer(0, PointerEvent::Phase::moved, {p.x + 10, p.y});
  h.update();
  ASSERT_EQ(params().hsHold.load(), 1);
  // Selecting another pedal takes the springs face away under a pressed finger, so hold and stir
  // must clear before the pointer lifts.
  controller->selectedPedal = PedalKind::caravan;
  h.update();
  EXPECT_EQ(params().hsHold.load(), 0);
  EXPECT_EQ(params().hsStir.load(), 0.0f);
  // Ends the gesture after its face has gone, so the late event arrives with no pool left to
  // receive it.
  h.pointer(0, PointerEvent::Phase::ended, {p.x + 10, p.y});
}

TEST_F(HotSpringsFaceTest, TheThermometerDragStartsFromTheTemperatureOfItsStart) {
  Rig rig = rigWithBoard("SPRINGS", {PedalKind::springs});
  rig.chain[0].knobs[4] = 0.5;
  make(rig);
  Harness& h = showFace();
  const Rect t = h.find(Query::id("thermometer")).frame;
  EXPECT_DOUBLE_EQ(t.width(), 24);
  EXPECT_DOUBLE_EQ(t.height(), 128);
  // Down 0.425 × H reaches 0, further stays 0 (the start is kept although the knob follows).
  const Point from = t.center();
  h.drag(from, {from.x, from.y + 0.425 * 128}, 8);
  EXPECT_NEAR(knob4(), 0, 1e-9);
  // Half the travel upwards from 0 gives 0.5. The movement is counted from the start of the drag:
  // if each of eight even steps added its whole offset to the current knob, the sum would be 0.5 ×
  // 36 / 8 = 2.25, clamped to 1.
  h.drag(from, {from.x, from.y - 0.85 * 128 * 0.5}, 8);
  EXPECT_NEAR(knob4(), 0.5, 1e-9);
  // A cancelled drag forgets its start: the next drag starts from the stored temperature.
  h.drag(from, {from.x, from.y + 0.085 * 128}, 4, 0.016, true);
  // Cancelling keeps the value already reached, 0.5 - 0.1 = 0.4, rather than restoring the one
  // from before the drag.
  EXPECT_NEAR(knob4(), 0.4, 1e-9);
  h.drag(from, {from.x, from.y - 0.085 * 128}, 4);
  // From the stored 0.4 the same distance upwards gives 0.5. A start left over from the cancelled
  // drag would give 0.6.
  EXPECT_NEAR(knob4(), 0.5, 1e-9);
}

TEST_F(HotSpringsFaceTest, TheSceneIs128PointsHighUnlessRoomy) {
  make(rigWithBoard("SPRINGS", {PedalKind::springs}));
  // The roomy scene is shown in a taller window than the default 320, so there is height to grow
  // into. Pool and thermometer must grow together, hence the exact comparison of their heights.
  Harness& h = showFace(true, {420, 460});
  EXPECT_GT(h.find(Query::id("pool")).frame.height(), 128);
  EXPECT_DOUBLE_EQ(h.find(Query::id("pool")).frame.height(), h.find(Query::id("thermometer")).frame.height());
}

}  // namespace
}  // namespace k72

// Knob, jewel, signal meter and toast: drag arithmetic, double tap home, disabled knobs, the dial's layers,
// glow, fill and the toast plate.
#include "platform/ui/Primitives.h"
#include "src/ui/kit/Jewel.h"
#include "src/ui/kit/Knob.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/SignalMeter.h"
#include "src/ui/kit/ToastView.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace k72 {
namespace {

using ui::Query;
using Kind = ui::RecordingPainter::Kind;
using Sets = std::shared_ptr<std::vector<double>>;

// Drives the knob, jewel, signal meter and toast through a test harness, then checks the values
// sent, the laid-out frames, the recorded paint operations or the rendered pixels. The knob cases
// share a rig that passes a fixed value in and collects what comes back, so a drag's result
// depends only on that value and the distance moved. The level cases compare the static step and
// glow functions with what is really drawn, because other views rely on both agreeing.
constexpr double kSize = 40;

// A knob whose owner records every value sent and, like a slow owner, never stores it.
struct KnobRig {
  // Must stay declared before the harness: members initialise in declaration order, and the
  // harness initialiser calls recorder(), which copies this pointer.
  Sets sets = std::make_shared<std::vector<double>>();
  ui::Harness h;

  explicit KnobRig(double value, std::optional<double> home = std::nullopt, bool enabled = true,
                   std::string label = "GAIN")
      : h(ui::View(
              Knob{.label = label, .value = value, .size = kSize, .enabled = enabled, .home = home, .set = recorder()})
              .id("knob"),
          {200, 200}) {}

  // The closure holds its own shared pointer rather than the rig's address, so it stays valid for
  // as long as a knob keeps it. Values land in the same vector the test reads.
  std::function<void(double)> recorder() {
    Sets s = sets;
    return [s](double v) { s->push_back(v); };
  }
  // The id covers the dial and the label below it, so the middle of the whole frame would sit too
  // low. The dial is the top kSize + 4 = 44 points, which puts its centre 22 points below the top
  // edge.
  ui::Point dialCenter() {
    ui::Rect f = h.find(Query::id("knob")).frame;
    return {f.midX(), f.minY() + (kSize + 4) / 2};
  }
  // Drags from the dial's centre by (dx, dy) and returns the values sent during it.
  std::vector<double> drag(double dx, double dy, int steps = 10) {
    // Dropping earlier values means back() on the result belongs to this drag alone.
    sets->clear();
    ui::Point c = dialCenter();
    h.drag(c, {c.x + dx, c.y + dy}, steps);
    h.advance(1);
    return *sets;
  }
};

// A drag of 110 points covers the whole range, and up is positive: from 0.5, 55 points up adds
// 55/110 and gives 1. The sum is clamped, not the start: 1.5 less 0.1 is 1.4, which is sent as 1,
// whereas clamping the start first would give 0.9. A start that is not a number counts as 0, so 11
// points up gives 0.1.
TEST(Knob, DragArithmetic) {
  struct Row {
    const char* name;
    double value, dx, dy;
    double last;
  };
  const Row rows[] = {
      {"half up 55 is full", 0.5, 0, -55, 1.0},
      {"further up stays full", 0.5, 0, -90, 1.0},
      {"0.2 down 30 stops at empty", 0.2, 0, 30, 0.0},
      {"up 11 is a tenth", 0.3, 0, -11, 0.4},
      {"down 22 is a fifth", 0.9, 0, 22, 0.7},
      {"sideways is ignored", 0.3, 40, 0, 0.3},
      {"a stored value beyond the range starts clamped on the way", 1.5, 0, 11, 1.0},
      {"a value that is not a number turns from the dial's rest", std::numeric_limits<double>::quiet_NaN(), 0, -11,
       0.1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KnobRig k(row.value);
    std::vector<double> sent = k.drag(row.dx, row.dy);
    ASSERT_FALSE(sent.empty());
    EXPECT_NEAR(sent.back(), row.last, 1e-9);
    // The intermediate moves must stay in range too, not just the last one checked above.
    for (double v : sent) {
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
    }
  }
}

TEST(Knob, KeepsSendingFullWhilePushedPastTheTop) {
  KnobRig k(0.5);
  // Ten steps of 11 points add 0.1 each, so the fifth already reaches 1 and the rest would
  // overshoot without the clamp.
  std::vector<double> sent = k.drag(0, -110, 10);  // full after 55: the last five moves all send 1
  ASSERT_GE(sent.size(), 5u);
  for (std::size_t i = sent.size() - 5; i < sent.size(); ++i) EXPECT_DOUBLE_EQ(sent[i], 1.0);
}

// The owner's value is the only source of truth. Were the knob to continue from its own last
// value, the second drag would end at 0.8 instead of 0.6.
TEST(Knob, EachDragStartsFromTheValuePassedInNotTheLastValueSent) {
  KnobRig k(0.5);
  EXPECT_NEAR(k.drag(0, -22).back(), 0.7, 1e-9);
  // The owner has not stored 0.7: the next drag starts again from 0.5.
  EXPECT_NEAR(k.drag(0, -11).back(), 0.6, 1e-9);
  // Once the owner passes a new value, drags start there.
  k.h.setRoot(
      ui::View(
          Knob{
              .label = "GAIN", .value = 0.2, .size = kSize, .enabled = true, .home = std::nullopt, .set = k.recorder()})
          .id("knob"));
  EXPECT_NEAR(k.drag(0, -11).back(), 0.3, 1e-9);
}

// The cancelled drag had climbed 22 points, worth 0.2. The next one must still give 0.5 + 0.1; a
// result of 0.8 would mean the abandoned movement was carried over.
TEST(Knob, ACancelledDragLeavesNoStaleStart) {
  KnobRig k(0.5);
  k.sets->clear();
  ui::Point c = k.dialCenter();
  k.h.drag(c, {c.x, c.y - 22}, 4, 0.016, /*cancel=*/true);
  k.h.advance(1);
  EXPECT_NEAR(k.drag(0, -11, 2).back(), 0.6, 1e-9);
}

// Without a home value a double tap has nothing to send, so only the resent 0.3 may appear. With
// one, home must be the last value, after whatever the touches themselves sent.
TEST(Knob, DoubleTapSendsHomeOnlyWhenThereIsOne) {
  {
    KnobRig k(0.3);
    k.h.doubleTap(k.dialCenter());
    // The touches themselves are zero-length drags that resend the current value; nothing else is sent.
    for (double v : *k.sets) EXPECT_DOUBLE_EQ(v, 0.3);
  }
  {
    KnobRig k(0.3, 0.5);
    k.h.doubleTap(k.dialCenter());
    ASSERT_FALSE(k.sets->empty());
    EXPECT_DOUBLE_EQ(k.sets->back(), 0.5);
  }
  {
    // Home is sent even when the knob already sits there.
    KnobRig k(0.5, 0.5);
    k.h.doubleTap(k.dialCenter());
    ASSERT_FALSE(k.sets->empty());
    EXPECT_DOUBLE_EQ(k.sets->back(), 0.5);
  }
}

// The whole dial frame takes the drag and the double tap, the ring between body and track and the gap
// under the arcs included; the label does not.
TEST(Knob, TheWholeDialFrameTakesTouches) {
  struct Row {
    const char* name;
    double dx, dy;  // from the dial's centre
    bool takes;
  };
  // For size 40 the body radius is 15.5 and the track radius 19.25. The ring is therefore probed
  // 17.375 points from the centre, the gap 18.25 below it and the label 29 below it, past the dial
  // frame's edge at 22.
  const double body = (kSize - 9) / 2, track = (kSize - 1.5) / 2;
  const Row rows[] = {
      {"centre of the body", 0, 0, true},
      {"ring between body and track", (body + track) / 2, 0, true},
      {"gap under the arcs", 0, track - 1, true},
      {"corner of the frame", -kSize / 2 + 0.5, -(kSize + 4) / 2 + 0.5, true},
      {"the label under the dial", 0, (kSize + 4) / 2 + 3 + 4, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KnobRig k(0.5, 0.25);
    ui::Point c = k.dialCenter();
    ui::Point at{c.x + row.dx, c.y + row.dy};
    // From the label this drag ends 18 points below the centre, inside the dial, and still must
    // send nothing: where the touch begins decides who takes it.
    k.h.drag(at, {at.x, at.y - 11}, 5);
    k.h.advance(1);
    if (row.takes) {
      ASSERT_FALSE(k.sets->empty());
      EXPECT_NEAR(k.sets->back(), 0.6, 1e-9);
    } else {
      EXPECT_TRUE(k.sets->empty());
    }
    // Clears the drag's values, so that the double tap is judged by its own: home, 0.25, or
    // nothing.
    k.sets->clear();
    k.h.doubleTap(at);
    if (row.takes) {
      ASSERT_FALSE(k.sets->empty());
      EXPECT_DOUBLE_EQ(k.sets->back(), 0.25);
    } else {
      EXPECT_TRUE(k.sets->empty());
    }
  }
}

// The rig has a home value and the drag is long enough to change 0.5, so an enabled knob would
// send something for both gestures. An empty list therefore shows that disabling blocks each of
// them.
TEST(Knob, DisabledIsDimAndIgnoresDragsAndDoubleTaps) {
  KnobRig k(0.5, 0.2, /*enabled=*/false);
  ui::Found label = k.h.find(Query::text("GAIN"));
  EXPECT_DOUBLE_EQ(label.opacity, 0.4);
  EXPECT_FALSE(label.hitTestable);
  k.drag(0, -30);
  k.h.doubleTap(k.dialCenter());
  EXPECT_TRUE(k.sets->empty());
}

// An empty label takes no room at all, not even the 3-point gap: the height is 44, against 47 plus
// the text's height when there is a label.
TEST(Knob, SizeWithAndWithoutLabel) {
  {
    KnobRig k(0.5, std::nullopt, true, "");
    ui::Rect f = k.h.find(Query::id("knob")).frame;
    EXPECT_DOUBLE_EQ(f.width(), kSize);
    EXPECT_DOUBLE_EQ(f.height(), kSize + 4);
    EXPECT_TRUE(k.h.texts().empty());
  }
  {
    KnobRig k(0.5);
    ui::Rect f = k.h.find(Query::id("knob")).frame;
    ui::Found label = k.h.find(Query::text("GAIN"));
    EXPECT_EQ(label.font, ui::Font::monospaced(8, ui::FontWeight::medium));
    EXPECT_DOUBLE_EQ(label.tracking, 1);
    EXPECT_EQ(label.color(), Palette::inkDim);
    EXPECT_NEAR(label.frame.minY() - f.minY(), kSize + 4 + 3, 1e-9);
    EXPECT_NEAR(f.height(), kSize + 4 + 3 + label.frame.height(), 1e-9);
  }
}

// The pointer is the dial's only plain-colour fill.
std::optional<ui::RecordingPainter::Op> pointerOf(const ui::RecordingPainter& rec) {
  // Returns a copy of the operation, so callers may pass a temporary recording. It relies on the
  // dial's other fills being gradients; a second plain fill drawn earlier would be picked instead.
  for (const auto& op : rec.ofKind(Kind::fill)) {
    if (std::holds_alternative<ui::Color>(op.paint)) return op;
  }
  return std::nullopt;
}

// The threshold is exclusive: 0.01 itself still draws in ink, and 0.0101 is the first row in
// brass.
TEST(Knob, PointerTurnsBrassJustAboveOneHundredth) {
  struct Row {
    double value;
    ui::Color color;
  };
  const Row rows[] = {{0, Palette::ink}, {0.01, Palette::ink}, {0.0101, Palette::accent}, {1, Palette::accent}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    KnobRig k(row.value);
    auto pointer = pointerOf(k.h.record());
    ASSERT_TRUE(pointer);
    EXPECT_EQ(std::get<ui::Color>(pointer->paint), row.color);
  }
}

// The pointer sweeps 270 degrees, at -135 + 270 · value from the top, so 0.5 points straight up. A
// value of -0.3 draws like 0, at -135 and without an arc.
TEST(Knob, PointerAngleAndValueArcFollowTheValue) {
  struct Row {
    double value;
    double degreesFromTop;  // clockwise
    bool arc;
  };
  const Row rows[] = {{0, -135, false}, {0.5, 0, true}, {1, 135, true}, {-0.3, -135, false}};
  const double d = kSize - 9;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    KnobRig k(row.value);
    ui::RecordingPainter rec = k.h.record();
    auto pointer = pointerOf(rec);
    ASSERT_TRUE(pointer);
    // The recorded frame is the pointer before rotation, so its centre has to go through the
    // transform to give the place on screen. With d = 31 that place lies 8.99 points from the
    // dial's centre; at value 1 it is about 6.36 right and 6.36 down, as y grows downwards.
    ui::Point tip = pointer->transform.apply(pointer->frame.center());
    ui::Point c = k.dialCenter();
    const double a = row.degreesFromTop * M_PI / 180;
    EXPECT_NEAR(tip.x, c.x + 0.29 * d * std::sin(a), 1e-6);
    EXPECT_NEAR(tip.y, c.y - 0.29 * d * std::cos(a), 1e-6);
    std::size_t arcs = 0;
    for (const auto& op : rec.ofKind(Kind::stroke)) {
      if (auto col = std::get_if<ui::Color>(&op.paint); col && *col == Palette::accent.withOpacity(0.9)) ++arcs;
    }
    EXPECT_EQ(arcs, row.arc ? 1u : 0u);
  }
}

// The glow climbs in a straight line from 0.45 by 0.55 · 6 · level: 0.1 gives 0.45 + 0.33 = 0.78.
// From a level of 1/6 it stays at 1, and negative levels or ones that are not a number fall back
// to idle.
TEST(Jewel, GlowRisesFromIdleToFullBySixthOfFullScale) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    float level;
    double glow;
  };
  const Row rows[] = {{0, 0.45}, {0.1f, 0.78}, {1.0f / 6, 1.0}, {0.5f, 1.0}, {40, 1.0}, {-1, 0.45}, {nan, 0.45}};
  for (const Row& row : rows) EXPECT_NEAR(Jewel::glow(row.level), row.glow, 1e-6) << row.level;

  ui::Harness h(Jewel{0.1f}, {50, 50});
  ui::RecordingPainter rec = h.record();
  // Without this flag the loop would pass even if no radial gradient were painted.
  bool lit = false;
  for (const auto& op : rec.ofKind(Kind::fill)) {
    if (auto g = std::get_if<ui::RadialGradient>(&op.paint)) {
      EXPECT_NEAR(g->gradient.stops.front().color.opacity, 0.78, 1e-6);
      EXPECT_NEAR(g->gradient.stops.back().color.opacity, 0.8 * 0.78, 1e-6);
      EXPECT_DOUBLE_EQ(g->endRadius, 7);
      EXPECT_NEAR(op.targetFrame().width(), 12, 1e-9);
      lit = true;
    }
  }
  EXPECT_TRUE(lit);
}

// The filled width is the slot times 4 · level, held between empty and full: 0.1 gives 0.4 · 200 =
// 80 points, while 0.3 would give 240 and stops at 200.
TEST(SignalMeter, FillsFourTimesTheLevelAndNeverBelowEmpty) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    float level;
    double width;  // in a 200-point slot
  };
  const Row rows[] = {{0.1f, 80}, {0.3f, 200}, {0.25f, 200}, {0, 0}, {-0.2f, 0}, {nan, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    ui::Harness h(ui::View(SignalMeter{row.level}).frame(200, std::nullopt), {300, 50});
    ui::RecordingPainter rec = h.record();
    // Starting at zero lets silence pass whether the meter paints an empty fill or none at all.
    double filled = 0;
    for (const auto& op : rec.ofKind(Kind::fill)) {
      if (op.paint == ui::Paint(Palette::signalGreen.withOpacity(0.85)))
        filled = std::max(filled, op.targetFrame().width());
    }
    EXPECT_NEAR(filled, row.width, 1e-3);
    auto track = rec.ofKind(Kind::fill).front();
    EXPECT_EQ(track.paint, ui::Paint(Palette::well));
    EXPECT_NEAR(track.targetFrame().width(), 200, 1e-9);
    EXPECT_NEAR(track.targetFrame().height(), 4, 1e-9);
  }
}

// The jewel and the meter draw a level in whole steps, and those steps are what the amp head and the status strip
// fingerprint: a level below half the first step (an amp's tail ringing down, a subnormal) draws exactly as
// silence and counts as silence, levels within one step draw alike, and the meter's first step shows.
TEST(LevelSteps, ATailDrawsAsSilenceAndLevelsWithinAStepDrawAlike) {
  auto meter = [](float level) {
    ui::Harness h(ui::View(SignalMeter{level}).frame(64, std::nullopt), {64, 4});
    return h.render(2).pixels;
  };
  auto jewel = [](float level) {
    ui::Harness h(Jewel{level}, {24, 24});
    return h.render(2).pixels;
  };
  const auto meterSilence = meter(0), jewelSilence = jewel(0);
  const float tails[] = {
      3e-4f, 1e-6f, 1e-20f, std::numeric_limits<float>::min() / 8, std::numeric_limits<float>::denorm_min(), -0.0f};
  // Steps and pixels are checked together because a view that compares only steps would miss a
  // visible change if the two disagreed.
  for (float level : tails) {
    SCOPED_TRACE(level);
    EXPECT_EQ(SignalMeter::filledSteps(level), 0);
    EXPECT_EQ(Jewel::glowSteps(level), 0);
    EXPECT_EQ(meter(level), meterSilence);
    EXPECT_EQ(jewel(level), jewelSilence);
  }
  // The last pair differs widely but lies beyond full scale for both controls, so both levels draw
  // at their maximum.
  const std::pair<float, float> alike[] = {{0.1f, 0.1f + 1e-5f}, {0.0401f, 0.04012f}, {0.3f, 7.0f}};
  for (const auto& [a, b] : alike) {
    SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
    EXPECT_EQ(SignalMeter::filledSteps(a), SignalMeter::filledSteps(b));
    EXPECT_EQ(Jewel::glowSteps(a), Jewel::glowSteps(b));
    EXPECT_EQ(meter(a), meter(b));
    EXPECT_EQ(jewel(a), jewel(b));
  }
  // 0.001 reaches the first step while 3e-4 above rounds to none, so the rounding point lies
  // between them.
  EXPECT_EQ(SignalMeter::filledSteps(0.001f), 1);
  EXPECT_NE(meter(0.001f), meterSilence);
}

TEST(ToastView, MessageOnABrassBorderedPlate) {
  ui::Harness h(ToastView{"PRESET SAVED"}, {300, 100});
  ui::Found text = h.find(Query::text("PRESET SAVED"));
  EXPECT_EQ(text.font, ui::Font::monospaced(11, ui::FontWeight::semibold));
  EXPECT_DOUBLE_EQ(text.tracking, 1.5);
  EXPECT_EQ(text.color(), Palette::ink);
  ui::RecordingPainter rec = h.record();
  ui::Rect plate;
  for (const auto& op : rec.ofKind(Kind::stroke)) {
    if (op.paint == ui::Paint(Palette::accent)) plate = op.targetFrame();
  }
  // The plate follows its text: 32 points wider and 20 taller than the message, whatever its
  // length.
  EXPECT_NEAR(plate.width(), text.frame.width() + 32, 1e-9);
  EXPECT_NEAR(plate.height(), text.frame.height() + 20, 1e-9);
  bool shadowed = false;
  // The shadow belongs to a layer, not to a fill or stroke, so it is looked for where layers
  // begin.
  for (const auto& op : rec.ofKind(Kind::beginLayer)) {
    if (op.layer.shadow && op.layer.shadow->radius == 8 && op.layer.shadow->offset == ui::Point{0, 4}) shadowed = true;
  }
  EXPECT_TRUE(shadowed);
}

}  // namespace
}  // namespace k72

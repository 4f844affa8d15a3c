// Animated values beyond opacity and frames: gradients, stroke widths and shadows; the fade that views get
// when an animated update inserts or removes them; sheets sliding in and out.
#include "platform/ui/Primitives.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/Stacks.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <memory>

namespace ui {
namespace {

LinearGradient ramp(Color a, Color b, double split, Point start) {
  return LinearGradient{{{{a, 0}, {b, split}}}, start, UnitPoint::bottom, GradientSpace::unit};
}

TEST(AnimatableData, PaintsOfOneKindAndStopCountInterpolateAndOthersJump) {
  Animator animator;
  const Paint from = ramp(Color::black(), Color::white(), 0.4, UnitPoint::top);
  const Paint to = ramp(Color::white(), Color::black(), 0.8, UnitPoint::leading);
  animator.targetData(1, animatableData(from), std::nullopt, 0);
  animator.targetData(1, animatableData(to), Animation::linear(1), 0);
  Paint mid = paintFrom(to, animator.presentData(1, {}, 0.5));
  const auto& g = std::get<LinearGradient>(mid);
  ASSERT_EQ(g.gradient.stops.size(), 2u);
  EXPECT_EQ(g.gradient.stops[0].color, Color::gray(0.5));
  EXPECT_DOUBLE_EQ(g.gradient.stops[1].location, 0.6);
  EXPECT_DOUBLE_EQ(g.start.x, 0.25);
  EXPECT_DOUBLE_EQ(g.start.y, 0.25);
  EXPECT_EQ(g.space, GradientSpace::unit);
  EXPECT_EQ(paintFrom(to, animator.presentData(1, {}, 1)), to);

  // Changes that have no path between them land at once.
  const Paint jumps[] = {
      RadialGradient{{{{Color::white(), 0}, {Color::black(), 0.8}}}, UnitPoint::leading, 0, 10},     // another kind
      LinearGradient{Gradient::evenly({Color::white(), Color::black(), Color::white()})},            // a third stop
      LinearGradient{std::get<LinearGradient>(to).gradient, {0, 0}, {0, 9}, GradientSpace::points},  // another space
      Color::white(),
  };
  for (const Paint& p : jumps) {
    animator.targetData(2, animatableData(from), std::nullopt, 0);
    animator.targetData(2, animatableData(p), Animation::linear(1), 0);
    EXPECT_EQ(paintFrom(p, animator.presentData(2, {}, 0.5)), p) << p.index();
  }
  // Numbers that do not fit the paint leave it as it is.
  EXPECT_EQ(paintFrom(to, animatableData(Color::white())), to);
}

// A box whose gradient, stroke and shadow change together with an animation.
struct Styled {
  std::shared_ptr<bool> on;
  View body() const {
    bool b = *on;
    return ZStack({Rectangle().fill(
                       ramp(b ? Color::white() : Color::black(), Color::black(), b ? 1 : 0.5, UnitPoint::top)),
                   Circle().strokeBorder(Color::white(), b ? 9 : 1)})
        .shadow(b ? Color::white() : Color::black(), b ? 10 : 2, 0, b ? 8 : 0)
        .frame(40, 40)
        .animation(Animation::linear(1), b);
  }
};

TEST(Animation, GradientsStrokesAndShadowsMoveAlongTheCurve) {
  auto on = std::make_shared<bool>(false);
  Harness h(Styled{on}, {100, 100});
  *on = true;
  h.runtime().invalidate();
  h.update();
  h.advance(0.5);
  RecordingPainter r = h.record();

  auto fills = r.ofKind(RecordingPainter::Kind::fill);
  ASSERT_FALSE(fills.empty());
  const auto* g = std::get_if<LinearGradient>(&fills.front().paint);
  ASSERT_TRUE(g);
  EXPECT_NEAR(g->gradient.stops[0].color.red, 0.5, 1e-9);
  EXPECT_NEAR(g->gradient.stops[1].location, 0.75, 1e-9);

  auto strokes = r.ofKind(RecordingPainter::Kind::stroke);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_NEAR(strokes[0].strokeStyle.lineWidth, 5, 1e-9);
  // A border stroke stays inside the shape at every width: inset by half the presented width.
  EXPECT_NEAR(strokes[0].frame.width(), 40 - 5, 1e-6);

  auto layers = r.ofKind(RecordingPainter::Kind::beginLayer);
  ASSERT_FALSE(layers.empty());
  ASSERT_TRUE(layers.front().layer.shadow);
  const Shadow& s = *layers.front().layer.shadow;
  EXPECT_NEAR(s.color.red, 0.5, 1e-9);
  EXPECT_NEAR(s.radius, 6, 1e-9);
  EXPECT_NEAR(s.offset.y, 4, 1e-9);

  h.advance(0.5);
  r = h.record();
  EXPECT_EQ(r.ofKind(RecordingPainter::Kind::stroke)[0].strokeStyle.lineWidth, 9);
  EXPECT_EQ(r.ofKind(RecordingPainter::Kind::beginLayer).front().layer.shadow->radius, 10);
  EXPECT_FALSE(h.runtime().nextWakeTime().has_value());
}

// A text shown and hidden by a flag, with or without an animation and a transition of its own.
struct Shown {
  std::shared_ptr<bool> shown;
  bool animated = true;
  bool slide = false;
  View body() const {
    View text = Text("HELLO");
    if (slide) text = text.transition(Transition::move(Edges::top));
    View stack = VStack({Text("ALWAYS"), *shown ? text : View()});
    return animated ? stack.animation(Animation::linear(0.2), *shown) : stack;
  }
};

TEST(Animation, ViewsInsertedOrRemovedByAnAnimatedUpdateFadeUnlessTheyBringATransition) {
  struct Case {
    const char* name;
    bool animated, slide;
    double openingOpacity;  // HELLO half-way through the update that shows it
    bool paintedLeaving;    // HELLO still painted half-way through the update that hides it
  };
  const Case cases[] = {
      {"default fade", true, false, 0.5, true},
      {"its own transition", true, true, 1, true},  // moves, no fade
      {"no animation", false, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shown = std::make_shared<bool>(false);
    Harness h(Shown{shown, c.animated, c.slide}, {200, 100});
    auto hello = [&] {
      std::vector<RecordingPainter::Op> out;
      for (const auto& op : h.record().ofKind(RecordingPainter::Kind::text)) {
        if (op.text.text == "HELLO") out.push_back(op);
      }
      return out;
    };
    auto always = [&] { return h.record().ofKind(RecordingPainter::Kind::text).front(); };
    *shown = true;
    h.runtime().invalidate();
    h.update();
    h.advance(0.1);
    auto ops = hello();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_NEAR(ops[0].opacity, c.openingOpacity, 1e-9);
    EXPECT_EQ(always().opacity, 1);  // the view that stayed does not fade
    // A rebuild half-way does not cut the fade short.
    h.runtime().invalidate();
    h.update();
    EXPECT_NEAR(hello()[0].opacity, c.openingOpacity, 1e-9);
    h.advance(0.2);
    EXPECT_EQ(hello()[0].opacity, 1);

    *shown = false;
    h.runtime().invalidate();
    h.update();
    EXPECT_FALSE(h.exists(Query::text("HELLO")));
    h.advance(0.1);
    ops = hello();
    ASSERT_EQ(ops.size(), c.paintedLeaving ? 1u : 0u);
    if (c.paintedLeaving && !c.slide) {
      EXPECT_NEAR(ops[0].opacity, 0.5, 1e-9);
    }
    h.advance(0.2);
    EXPECT_TRUE(hello().empty());
    EXPECT_FALSE(h.runtime().nextWakeTime().has_value());
  }
}

TEST(Animation, SheetsSlideInFromTheBottomAndOutWhenDismissed) {
  auto presented = std::make_shared<bool>(false);
  struct Screen {
    std::shared_ptr<bool> presented;
    View body() const {
      auto p = presented;
      Binding<bool> flag([p] { return *p; }, [p](const bool& v, const std::optional<Animation>&) { *p = v; });
      return Fill(Color::black()).sheet(flag, {{Detent::height(100)}, false}, [] { return Text("SHEET"); });
    }
  };
  Harness h(Screen{presented}, {300, 400});
  auto textY = [&]() -> std::optional<double> {
    for (const auto& op : h.record().ofKind(RecordingPainter::Kind::text)) {
      if (op.text.text == "SHEET") return op.transform.ty;
    }
    return std::nullopt;
  };
  // Presented without an animation of its own, the sheet still slides: from below the window to its detent.
  *presented = true;
  h.runtime().invalidate();
  h.update();
  double rest = h.find(Query::text("SHEET")).frame.minY();
  ASSERT_TRUE(textY());
  EXPECT_NEAR(*textY(), rest + 100, 1e-6);  // starts one sheet height lower: just out of the window
  h.advance(sheetPresentation().duration() / 2);
  EXPECT_NEAR(*textY(), rest + 50, 1e-6);  // the ease-in-out curve is half-way at half time
  h.advance(sheetPresentation().duration());
  EXPECT_NEAR(*textY(), rest, 1e-6);
  // Changes inside a shown sheet do not slide it again.
  h.runtime().invalidate();
  h.update();
  EXPECT_NEAR(*textY(), rest, 1e-6);

  // Dismissed: gone from the tree at once, drawn sliding down until it is out of the window.
  *presented = false;
  h.runtime().invalidate();
  h.update();
  EXPECT_FALSE(h.exists(Query::text("SHEET")));
  h.advance(sheetPresentation().duration() / 2);
  ASSERT_TRUE(textY());
  EXPECT_NEAR(*textY(), rest + 50, 1e-6);
  h.advance(sheetPresentation().duration());
  EXPECT_FALSE(textY());
  EXPECT_FALSE(h.runtime().nextWakeTime().has_value());
}

}  // namespace
}  // namespace ui

// The faceplate kit: palette, colour components, wordmark, tags, icon tags, fold titles, fold bars, plates,
// stomp caps and panels.
#include "platform/ui/Gesture.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/ManualSheet.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/FoldBar.h"
#include "src/ui/kit/IconTag.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Panel.h"
#include "src/ui/kit/PlateFill.h"
#include "src/ui/kit/StompCap.h"
#include "src/ui/kit/Tag.h"
#include "src/ui/kit/Wordmark.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace k72 {
namespace {

using namespace ui;
using Op = RecordingPainter::Op;
using Kind = RecordingPainter::Kind;

// Records a fresh drawing and keeps, in draw order, the strokes whose paint is a plain colour
// equal to `c`. The paint can also hold a gradient; get_if then gives null and the op is passed
// over, so a count from here speaks for solid strokes alone.
std::vector<Op> strokesIn(Harness& h, const Color& c) {
  std::vector<Op> out;
  for (const auto& op : h.record().ofKind(Kind::stroke)) {
    if (auto p = std::get_if<Color>(&op.paint); p && *p == c) out.push_back(op);
  }
  return out;
}

// The same filter for fills. A gradient fill is left out even if one of its stops has the colour
// `c`.
std::vector<Op> fillsIn(Harness& h, const Color& c) {
  std::vector<Op> out;
  for (const auto& op : h.record().ofKind(Kind::fill)) {
    if (auto p = std::get_if<Color>(&op.paint); p && *p == c) out.push_back(op);
  }
  return out;
}

TEST(Palette, EveryColourIsItsIntegersOver255AtFullOpacity) {
  struct Row {
    Color color;
    int r, g, b;
  };
  const Row rows[] = {
      {Palette::chassis, 19, 20, 23},       {Palette::chassisGlow, 27, 29, 33},  {Palette::panel, 30, 33, 38},
      {Palette::well, 10, 11, 13},          {Palette::hairline, 51, 55, 62},     {Palette::ink, 233, 230, 223},
      {Palette::inkDim, 138, 143, 151},     {Palette::inkFaint, 86, 91, 99},     {Palette::accent, 217, 196, 154},
      {Palette::accentSoft, 227, 212, 180}, {Palette::accentDeep, 138, 122, 87}, {Palette::onAccent, 23, 24, 26},
      {Palette::signalGreen, 92, 204, 120}, {Palette::red, 255, 69, 58},         {Palette::metalLight, 83, 87, 95},
      {Palette::metalMid, 43, 45, 50},      {Palette::metalDark, 30, 32, 35},    {Palette::metalDeep, 10, 10, 11},
  };
  for (const Row& r : rows) {
    // Exact equality is intended: the same integer divided by 255.0 gives the same double on both
    // sides, so 19 must come out as 19 / 255.0. A constant typed as a rounded decimal, such as
    // 0.0745, would fail.
    EXPECT_EQ(r.color.red, r.r / 255.0);
    EXPECT_EQ(r.color.green, r.g / 255.0);
    EXPECT_EQ(r.color.blue, r.b / 255.0);
    EXPECT_EQ(r.color.opacity, 1.0);
  }
}

TEST(Palette, ComponentsDropOpacityAndAreZeroWithoutAnRgbForm) {
  EXPECT_EQ(rgbComponents(Palette::red), (std::array<double, 3>{1.0, 69 / 255.0, 58 / 255.0}));
  EXPECT_EQ(rgbComponents(Palette::accent.withOpacity(0.3)), rgbComponents(Palette::accent));
  // One component that is not a number is enough to zero all three: the two valid 0.5 values are
  // dropped with it.
  Color broken{std::numeric_limits<double>::quiet_NaN(), 0.5, 0.5, 1};
  EXPECT_EQ(rgbComponents(broken), (std::array<double, 3>{0, 0, 0}));
}

TEST(Wordmark, ThePiecesCarryOnlyTheirColourAndTheWordmarkSetsThemInBold) {
  auto pieces = ManualSheet::wordmark(Palette::ink, Palette::accent);
  // The pieces are laid out here without the Wordmark around them, so whatever font shows up is
  // the one text gets by default. That separates what the pieces carry from what Wordmark adds in
  // the second half of the test.
  Harness bare(HStack({.spacing = 0}, {pieces[0], pieces[1], pieces[2]}));
  EXPECT_EQ(bare.find(Query::text("K")).font, Font::system(17));  // no font of their own
  EXPECT_EQ(bare.find(Query::text("-")).color(), Palette::accent);

  Harness h(Wordmark{}, {300, 100});
  EXPECT_EQ(h.texts(), (std::vector<std::string>{"K", "-", "72", "EFFECTS"}));
  Found k = h.find(Query::text("K")), dash = h.find(Query::text("-")), digits = h.find(Query::text("72"));
  Found caption = h.find(Query::text("EFFECTS"));
  for (const Found& f : {k, dash, digits}) EXPECT_EQ(f.font, Font::system(22, FontWeight::bold));
  EXPECT_EQ(k.color(), Palette::ink);
  EXPECT_EQ(dash.color(), Palette::accent);
  EXPECT_EQ(digits.color(), Palette::ink);
  EXPECT_NEAR(dash.frame.minX(), k.frame.maxX(), 1e-9);  // no spacing between the pieces
  EXPECT_NEAR(digits.frame.minX(), dash.frame.maxX(), 1e-9);
  EXPECT_EQ(caption.font, Font::monospaced(7, FontWeight::medium));
  EXPECT_EQ(caption.tracking, 1.6);
  EXPECT_EQ(caption.color(), Palette::inkDim);
  EXPECT_NEAR(caption.frame.minX(), k.frame.minX(), 1e-9);  // leading-aligned
  EXPECT_NEAR(caption.frame.minY(), k.frame.maxY() + 1, 1e-9);
}

TEST(Tag, StatesDecideLookAndWhetherTheActionRuns) {
  // One row per combination of the two flags, with the look expected of it. `filled` says whether
  // a solid fill in the active colour is drawn behind the label.
  struct Case {
    bool active, enabled;
    FontWeight weight;
    Color text, border;
    bool filled;
    double opacity;
  };
  const Color activeColor = Palette::red;
  // `active` alone picks weight, colours and fill; `enabled` changes only the opacity, 1 or 0.35,
  // and whether a tap counts. A disabled active tag therefore still looks active, only dimmed.
  const Case cases[] = {
      {false, true, FontWeight::medium, Palette::inkDim, Palette::hairline, false, 1},
      {true, true, FontWeight::semibold, Palette::onAccent, activeColor, true, 1},
      {false, false, FontWeight::medium, Palette::inkDim, Palette::hairline, false, 0.35},
      {true, false, FontWeight::semibold, Palette::onAccent, activeColor, true, 0.35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.active ? "active" : "inactive") + (c.enabled ? " enabled" : " disabled"));
    // The counter is shared with the action because the action lives on inside the view tree. A
    // new one is made for each case, so taps don't carry over.
    auto taps = std::make_shared<int>(0);
    Harness h(Tag{.label = "REMOVE",
                  .active = c.active,
                  .activeColor = activeColor,
                  .enabled = c.enabled,
                  .action = [taps] { ++*taps; }},
              {200, 100});
    Found label = h.find(Query::text("REMOVE"));
    EXPECT_EQ(label.font, Font::monospaced(11, c.weight));
    EXPECT_EQ(label.tracking, 1.5);
    EXPECT_EQ(label.color(), c.text);
    EXPECT_NEAR(label.opacity, c.opacity, 1e-12);
    // The text query finds the drawn word, while the label query finds the element that carries
    // the accessibility label, which is the whole chip. The size checks below compare the two: the
    // chip is 24 wider than its word, whatever the word measures.
    Found chip = h.find(Query::label("REMOVE"));
    EXPECT_TRUE(chip.accessibility.isButton);
    EXPECT_NEAR(chip.frame.height(), 34, 1e-9);
    EXPECT_NEAR(chip.frame.width(), label.frame.width() + 24, 1e-9);
    EXPECT_EQ(strokesIn(h, c.border).size(), 1u);
    // Border and fill share the active colour in the active rows. They stay distinguishable
    // because strokes and fills are counted separately.
    EXPECT_EQ(fillsIn(h, activeColor).size(), c.filled ? 1u : 0u);
    // The whole chip takes taps, its corner too.
    h.tap({chip.frame.minX() + 2, chip.frame.minY() + 2});
    EXPECT_EQ(*taps, c.enabled ? 1 : 0);
  }
}

TEST(IconTag, IsAnOutlinedSquareButtonAroundItsSymbol) {
  auto taps = std::make_shared<int>(0);
  Harness h(IconTag{"chevron.left", Palette::inkDim, [taps] { ++*taps; }}, {100, 100});
  Found symbol = h.find(Query::symbol("chevron.left"));
  EXPECT_EQ(symbol.font, Font::system(13, FontWeight::semibold));
  EXPECT_EQ(symbol.color(), Palette::inkDim);
  auto border = strokesIn(h, Palette::hairline);
  ASSERT_EQ(border.size(), 1u);
  EXPECT_EQ(border[0].frame, Rect(0, 0, 34, 34));
  h.tap({34, 34});  // the square's corner, away from the glyph
  EXPECT_EQ(*taps, 1);
}

// Builds a panel without a trailing item and hands it the fold action through the environment,
// under FoldSectionKey, not as an argument. An empty action stands for a section that can't fold.
View titled(std::string label, Action fold) {
  return View(Panel{std::move(label), std::nullopt, false, {}, Text("BODY")}).environment<FoldSectionKey>(fold);
}

TEST(FoldTitle, WithAFoldActionTheTitleCarriesAChevronAndFoldsOnTap) {
  auto folds = std::make_shared<int>(0);
  Harness h(titled("THE HEAD", [folds] { ++*folds; }), {300, 200});
  // An ASSERT, since the rest of the test measures from the chevron and has no meaning without it.
  ASSERT_TRUE(h.exists(Query::symbol("chevron.down")));
  Found chevron = h.find(Query::symbol("chevron.down"));
  EXPECT_EQ(chevron.font, Font::system(8, FontWeight::bold));
  Found title = h.find(Query::text("THE HEAD"));
  Found row = h.find(Query::label("THE HEAD"));
  EXPECT_EQ(row.accessibility.hint, "Folds this section");
  EXPECT_TRUE(row.accessibility.isButton);
  h.tap(title.center());
  h.tap({(title.frame.maxX() + chevron.frame.minX()) / 2, title.center().y});  // the gap between them
  // Both taps must count: one on the title and one halfway between the title's right edge and the
  // chevron's left edge. A total of 1 would mean the gap is dead.
  EXPECT_EQ(*folds, 2);
}

TEST(FoldTitle, WithoutAFoldActionTheTitleIsPlainText) {
  Harness h(titled("THE HEAD", {}), {300, 200});
  EXPECT_FALSE(h.exists(Query::symbol("chevron.down")));
  EXPECT_TRUE(h.findAll(Query::label("THE HEAD")).empty());  // no button, no hint
  h.tap(h.find(Query::text("THE HEAD")).center());           // nothing to run, nothing breaks
}

TEST(FoldBar, EverythingButTheTrailingViewOpensTheSection) {
  // Both actions write to one log, so the final comparison shows which of them ran, how often and
  // in what order.
  auto log = std::make_shared<std::vector<std::string>>();
  View trailing = Button([log] { log->push_back("trailing"); }, Text("EDIT").padding(6));
  Harness h(FoldBar{"THE HEAD", "FOLDED", trailing, [log] { log->push_back("open"); }}, {400, 100});
  Found title = h.find(Query::text("THE HEAD")), hint = h.find(Query::text("FOLDED")),
        edit = h.find(Query::text("EDIT"));
  // The opener is a single element whose label is the title and the hint joined by a space.
  Found opener = h.find(Query::label("THE HEAD FOLDED"));
  EXPECT_EQ(opener.accessibility.hint, "Opens this section");
  EXPECT_EQ(title.font, Font::monospaced(10, FontWeight::semibold));
  EXPECT_EQ(title.tracking, 2.5);
  EXPECT_EQ(hint.color(), Palette::inkFaint);
  h.tap(title.center());
  h.tap(hint.center());
  h.tap({(hint.frame.maxX() + edit.frame.minX()) / 2, hint.center().y});  // the empty stretch
  h.tap(edit.center());
  // Three taps open the section. The lone last entry shows that a tap on EDIT runs the trailing
  // button's action without also opening the section.
  EXPECT_EQ(*log, (std::vector<std::string>{"open", "open", "open", "trailing"}));
  auto outline = strokesIn(h, Palette::hairline);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_NEAR(outline[0].targetFrame().height(), 34, 1e-9);
  EXPECT_NEAR(outline[0].targetFrame().width(), 400, 1e-9);
}

TEST(PlateFill, IsThePanelColourUnderASheenThatFadesBeforeTheMiddle) {
  Harness h(View(PlateFill{}).frame(100, 80), {100, 80});
  auto fills = h.record().ofKind(Kind::fill);
  // Fills are listed in the order they are drawn, so the first lies beneath the second. std::get
  // throws if a paint is of another kind, which fails the test as well.
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(std::get<Color>(fills[0].paint), Palette::panel);
  const auto& sheen = std::get<LinearGradient>(fills[1].paint);
  EXPECT_EQ(sheen.start, (Point{0.5, 0}));
  // The points are fractions of the plate. On this 80-point plate the sheen ends at 0.45 × 80 =
  // 36, just above the middle at 40.
  EXPECT_EQ(sheen.end, (Point{0.5, 0.45}));
  EXPECT_EQ(sheen.gradient.stops.front().color, Color::white().withOpacity(0.045));
  EXPECT_EQ(sheen.gradient.stops.back().color.opacity, 0);
}

TEST(StompCap, HighlightIsInsetByATwelfthAndReachesHalfTheDiameter) {
  Harness h(StompCap{40}, {40, 40});
  auto fills = h.record().ofKind(Kind::fill);
  ASSERT_EQ(fills.size(), 2u);
  const auto& metal = std::get<LinearGradient>(fills[0].paint);
  EXPECT_EQ(metal.gradient, Gradient::evenly({Palette::metalLight, Palette::metalMid, Palette::metalDark}));
  EXPECT_EQ(fills[0].targetFrame(), Rect(0, 0, 40, 40));
  const auto& highlight = std::get<RadialGradient>(fills[1].paint);
  Rect inset = fills[1].targetFrame();
  // The inset is 0.12 of the diameter: 0.12 × 40 = 4.8 on each side, which leaves a width of 40 −
  // 2 × 4.8 = 30.4.
  EXPECT_NEAR(inset.minX(), 4.8, 1e-9);
  EXPECT_NEAR(inset.minY(), 4.8, 1e-9);
  EXPECT_NEAR(inset.width(), 30.4, 1e-9);
  // Half of the full diameter of 40, not of the inset circle, whose own radius is 15.2.
  EXPECT_EQ(highlight.endRadius, 20);
  EXPECT_EQ(highlight.center, (Point{0.5, 0.22}));
  auto strokes = h.record().ofKind(Kind::stroke);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_NEAR(strokes[0].targetFrame().minX(), 0.5, 1e-9);  // the rim light, inset by half a point
  EXPECT_EQ(std::get<Color>(strokes[1].paint), Palette::metalDeep);
  // The shadow is a property of a layer and not of a fill or stroke, so it is read from the
  // beginLayer op. The ASSERT on it guards the dereferences that follow.
  auto layers = h.record().ofKind(Kind::beginLayer);
  ASSERT_EQ(layers.size(), 1u);
  ASSERT_TRUE(layers[0].layer.shadow);
  EXPECT_EQ(layers[0].layer.shadow->color, Color::black().withOpacity(0.55));
  EXPECT_EQ(layers[0].layer.shadow->radius, 2.5);
  EXPECT_EQ(layers[0].layer.shadow->offset, (Point{0, 1.5}));
}

TEST(Panel, TrailingModes) {
  struct Case {
    const char* name;
    std::optional<std::string> trailing;
    bool lit;
    bool withAction;
    bool isButton;
    Color text;
    Font font;
    // Empty when the trailing item is plain text and so has no outline of its own.
    std::optional<Color> border;
  };
  const Case cases[] = {
      {"lit button", "DONE", true, true, true, Palette::accentSoft, Font::monospaced(9, FontWeight::semibold),
       Palette::accentDeep},
      {"unlit button", "EDIT", false, true, true, Palette::inkDim, Font::monospaced(9, FontWeight::semibold),
       Palette::hairline},
      {"passive text ignores lit", "12 MS", true, false, false, Palette::inkFaint,
       Font::monospaced(10, FontWeight::medium), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto taps = std::make_shared<int>(0);
    // Stays empty for the passive row. Whether the action is set is what makes the trailing item a
    // button, and `lit` matters only then.
    Action action;
    if (c.withAction) action = [taps] { ++*taps; };
    Harness h(Panel{"THE BOARD", c.trailing, c.lit, action, Text("BODY")}, {400, 200});
    Found t = h.find(Query::text(*c.trailing));
    EXPECT_EQ(t.color(), c.text);
    EXPECT_EQ(t.font, c.font);
    EXPECT_EQ(!h.findAll(Query::label(*c.trailing)).empty(), c.isButton);
    // Outlines: the panel's own hairline, plus the trailing button's border.
    auto hairlines = strokesIn(h, Palette::hairline).size();
    auto deep = strokesIn(h, Palette::accentDeep).size();
    // Worked through the rows: lit gives 1 hairline + 1 deep, unlit gives 2 hairlines + 0, passive
    // gives 1 + 0. The sum alone can't tell lit from unlit, hence the separate check on `deep`.
    EXPECT_EQ(hairlines + deep, c.border ? 2u : 1u);
    if (c.border == Palette::accentDeep) {
      EXPECT_EQ(deep, 1u);
    }
    if (c.isButton) {
      Found button = h.find(Query::label(*c.trailing));
      EXPECT_NEAR(button.frame.height(), 22, 1e-9);
      EXPECT_NEAR(button.frame.width(), t.frame.width() + 18, 1e-9);
    }
    // The passive text is tapped as well, to show that nothing is counted there.
    h.tap(t.center());
    EXPECT_EQ(*taps, c.withAction ? 1 : 0);
  }
}

TEST(Panel, WithoutTrailingTheHeaderIsTheLabelAlone) {
  // Both `lit` and an action are passed on purpose: without a trailing text neither may leave a
  // trace in the header.
  Harness h(Panel{"THE BOARD", std::nullopt, true, [] {}, Text("BODY")}, {400, 200});
  EXPECT_EQ(h.texts(), (std::vector<std::string>{"THE BOARD", "BODY"}));
  Found label = h.find(Query::text("THE BOARD")), body = h.find(Query::text("BODY"));
  EXPECT_EQ(label.font, Font::monospaced(10, FontWeight::semibold));
  EXPECT_EQ(label.tracking, 2.5);
  EXPECT_EQ(label.color(), Palette::inkDim);
  EXPECT_NEAR(body.frame.minX(), label.frame.minX(), 1e-9);      // leading-aligned
  EXPECT_NEAR(body.frame.minY(), label.frame.maxY() + 7, 1e-9);  // 7 below the header
  auto outline = strokesIn(h, Palette::hairline);
  // A single outline, the panel's own, confirms that no trailing button was drawn.
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_NEAR(outline[0].targetFrame().minX(), label.frame.minX() - 12, 1e-9);  // padding 12
}

}  // namespace
}  // namespace k72

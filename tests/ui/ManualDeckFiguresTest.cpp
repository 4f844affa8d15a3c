// The manual's tape glyphs and the plate, deck, spectrum and plug-in figures: the deck wave's bars, tint, play
// line and handles at several widths and spans, the take row's cells, the lever, the knob cell's width and
// label, the deck keys' tints and outlines, the readout fonts; and a gallery page of the figures.
#include "platform/ui/Primitives.h"
#include "platform/ui/RecordingPainter.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/manual/ManualDeckGlyphs.h"
#include "src/ui/manual/ManualSheetView.h"
#include "tests/support/GalleryPage.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace k72 {
namespace {

using Kind = ui::RecordingPainter::Kind;

// The frames (in window points) of every fill or stroke painted in exactly `color`.
std::vector<ui::Rect> painted(ui::Harness& h, Kind kind, const ui::Color& color) {
  std::vector<ui::Rect> out;
  for (const auto& op : h.record().ofKind(kind)) {
    // Paint is a variant: gradients hold no Color and are passed over. The comparison is exact,
    // with no tolerance, so a caller's colour has to be built just as the glyph builds it.
    const auto* c = std::get_if<ui::Color>(&op.paint);
    if (c && *c == color) out.push_back(op.targetFrame());
  }
  // Sorted from left to right, so front() is the leftmost shape and back() the rightmost whatever
  // order the glyph painted them in.
  std::sort(out.begin(), out.end(), [](const ui::Rect& a, const ui::Rect& b) { return a.origin.x < b.origin.x; });
  return out;
}

// Origin and size are compared separately, each within the tolerance, so two rects of equal size
// in different places don't match.
bool sameRect(const ui::Rect& a, const ui::Rect& b, double tolerance = 0.01) {
  return std::abs(a.origin.x - b.origin.x) <= tolerance && std::abs(a.origin.y - b.origin.y) <= tolerance &&
         std::abs(a.size.width - b.size.width) <= tolerance && std::abs(a.size.height - b.size.height) <= tolerance;
}

// These four colours are how the tests tell the wave's parts apart in the recording. Base colour
// and opacity must equal the glyph's own; if either drifts, `painted` returns nothing and the
// counts below fail.
const ui::Color kBright = Palette::accentSoft.withOpacity(0.85);
const ui::Color kFaint = Palette::accentSoft.withOpacity(0.35);
const ui::Color kTint = Palette::accentDeep.withOpacity(0.18);
const ui::Color kSpan = Palette::accent.withOpacity(0.6);

// The glyph alone, `width` wide, at the top-left of a window.
ui::Harness deckWave(DeckWaveGlyph glyph, double width) {
  // The inner frame fixes only the width and leaves the height to the glyph. The outer one fills
  // the window and pins the glyph to the top-left, so x positions can be read as offsets from the
  // strip's start. The window is 20 wider than the strip, 380 for a strip of 360, and never under
  // 60.
  return ui::Harness(
      glyph.frame(width, std::nullopt)
          .frame({.maxWidth = ui::kInfinity, .maxHeight = ui::kInfinity, .alignment = ui::Alignment::topLeading()}),
      {std::max(width, 40.0) + 20, 100});
}

TEST(DeckWaveGlyph, ThirtySixBarsOnA360PointStrip) {
  ui::Harness h = deckWave({36, 10, 24}, 360);
  const ui::Rect wave = h.find(ui::Query::id("deck-wave")).frame;
  const ui::Rect rail = h.find(ui::Query::id("deck-rail")).frame;
  // From top to bottom the glyph is a wave of 38, a gap of 5 and a rail of 20, 63 in all, which
  // fits the 100 point window.
  EXPECT_DOUBLE_EQ(wave.size.width, 360);
  EXPECT_DOUBLE_EQ(wave.size.height, 38);
  EXPECT_DOUBLE_EQ(rail.size.height, 20);
  EXPECT_DOUBLE_EQ(rail.origin.y - (wave.origin.y + 38), 5);

  // Bars 10 to 24 (fifteen) are bright, the other 21 faint; each 8 wide, centred in its 10 point slot.
  const auto bright = painted(h, Kind::fill, kBright);
  const auto faint = painted(h, Kind::fill, kFaint);
  ASSERT_EQ(bright.size(), 15u);
  ASSERT_EQ(faint.size(), 21u);
  // A bar's left edge is its slot's start plus half the spare width: 10 * 10 + (10 - 8) / 2 = 101
  // for bar 10, and 24 * 10 + 1 = 241 for bar 24.
  EXPECT_NEAR(bright.front().origin.x - wave.origin.x, 101, 0.01);
  EXPECT_NEAR(bright.back().origin.x - wave.origin.x, 241, 0.01);
  for (const ui::Rect& r : bright) EXPECT_NEAR(r.size.width, 8, 0.01);
  // The bars share the wave's middle line, so a taller bar grows up and down alike. Centres run
  // from 5 for bar 0 to 355 for bar 35.
  for (int i = 0; i < 36; ++i) {
    const ui::Rect bar = h.find(ui::Query::id("deck-bar-" + std::to_string(i))).frame;
    EXPECT_NEAR(bar.center().x - wave.origin.x, i * 10 + 5, 0.01) << i;
    EXPECT_NEAR(bar.center().y, wave.center().y, 0.01) << i;
  }

  // The tint and the kept span cover slots 10 to 23 (100 to 240), so the bright bar 24 lies just past them.
  const ui::Rect tint = h.find(ui::Query::id("deck-tint")).frame;
  const ui::Rect span = h.find(ui::Query::id("deck-span")).frame;
  for (const ui::Rect& r : {tint, span}) {
    EXPECT_NEAR(r.origin.x - wave.origin.x, 100, 0.01);
    EXPECT_NEAR(r.size.width, 140, 0.01);
  }
  EXPECT_DOUBLE_EQ(tint.size.height, 38);
  EXPECT_DOUBLE_EQ(span.size.height, 3);
  // One fill in each colour: the tint and the span are single shapes across the kept range, not
  // one piece per bar.
  EXPECT_EQ(painted(h, Kind::fill, kTint).size(), 1u);
  EXPECT_EQ(painted(h, Kind::fill, kSpan).size(), 1u);

  // The play line stands on the IN bar's leading edge; the handles sit 6 points left of their bars' edges.
  const ui::Rect line = h.find(ui::Query::id("deck-play-line")).frame;
  EXPECT_NEAR(line.origin.x - wave.origin.x, 100, 0.01);
  EXPECT_DOUBLE_EQ(line.size.width, 1.5);
  EXPECT_DOUBLE_EQ(line.size.height, 38);
  // Both handles hang from the leading edge of their slot: 10 * 10 - 6 = 94 for IN and 24 * 10 - 6
  // = 234 for OUT. OUT therefore marks the edge where the tint ends, not the far side of bright
  // bar 24.
  EXPECT_NEAR(h.find(ui::Query::id("deck-in")).frame.origin.x - rail.origin.x, 94, 0.01);
  EXPECT_NEAR(h.find(ui::Query::id("deck-out")).frame.origin.x - rail.origin.x, 234, 0.01);
  EXPECT_TRUE(h.exists(ui::Query::text("IN")));
  EXPECT_EQ(h.find(ui::Query::text("OUT")).color(), Palette::inkFaint);
  EXPECT_EQ(h.find(ui::Query::text("OUT")).font, ui::Font::monospaced(6, ui::FontWeight::semibold));
}

TEST(DeckWaveGlyph, BarHeightsFollowTheIndexWhateverTheWidth) {
  const std::vector<std::pair<int, double>> heights{{0, 24.505}, {1, 24.819}, {2, 15.341}, {3, 7.470}};
  // Two widths with very different slots, 360 / 36 = 10 and 144 / 36 = 4, must give the same
  // heights, so the height may depend on the bar's index alone.
  for (double width : {360.0, 144.0}) {
    ui::Harness h = deckWave({36, 10, 24}, width);
    for (const auto& [i, height] : heights) {
      EXPECT_NEAR(h.find(ui::Query::id("deck-bar-" + std::to_string(i))).frame.size.height, height, 0.01)
          << "bar " << i << " at width " << width;
    }
  }
  // Runs far past the 36 bars used elsewhere, so the limits also hold for longer strips. The upper
  // limit of 26 keeps a bar inside the 38 point wave.
  for (int i = 0; i < 200; ++i) {
    EXPECT_GE(DeckWaveGlyph::barHeight(i), 4);
    EXPECT_LE(DeckWaveGlyph::barHeight(i), 26);
  }
}

TEST(DeckWaveGlyph, NarrowStripsKeepEveryBarAtLeastOnePointWide) {
  // 36 bars on 54 points: slots of 1.5, bars of 1 (not -0.5).
  ui::Harness h = deckWave({36, 10, 24}, 54);
  const auto bars = painted(h, Kind::fill, kBright);
  const auto faint = painted(h, Kind::fill, kFaint);
  // Bright and faint are counted together: the concern here is that no bar vanishes, not how they
  // are split.
  EXPECT_EQ(bars.size() + faint.size(), 36u);
  for (int i = 0; i < 36; ++i) {
    const ui::Rect bar = h.find(ui::Query::id("deck-bar-" + std::to_string(i))).frame;
    // A bar is its slot less 2 points, but at least 1: 1.5 - 2 would be -0.5, so the floor applies
    // and half a point is left between neighbours.
    EXPECT_NEAR(bar.size.width, 1, 1e-9) << i;
    // The strip starts at x = 0 in this window, so nothing is subtracted. Bar 35 is centred on
    // 53.25, still inside the 54 points.
    EXPECT_NEAR(bar.center().x - 0, i * 1.5 + 0.75, 0.01) << i;
  }
  // At a slot width of exactly 3 the bars are 1 wide and 2 apart.
  EXPECT_DOUBLE_EQ(DeckWaveGlyph::barWidth(108, 36), 3);
}

TEST(DeckWaveGlyph, SpansAndOddFields) {
  // The glyph holds the fields as asked for, the next three numbers what `span()` must make of
  // them, and `bright` how many bars end up lit.
  struct Case {
    DeckWaveGlyph glyph;
    int bars, inBar, outBar;  // as drawn
    int bright;
  };
  // The bar count is raised to at least 1, IN is brought into 0 to bars, and OUT into IN to bars.
  // A handle may equal the bar count, one past the last bar. Lit bars run from IN to OUT inclusive
  // as far as they exist: 0 to 36 lights 36 and not 37, and for {-4, 3, 2} both handles land on 1,
  // where a one-bar strip has no bar, so none is lit.
  const Case cases[] = {
      {{36, 10, 24}, 36, 10, 24, 15}, {{36, 12, 12}, 36, 12, 12, 1},  // IN on OUT: one bright bar, no tint, no span
      {{36, 0, 36}, 36, 0, 36, 36},                                   // the whole tape
      {{1, 0, 1}, 1, 0, 1, 1},                                        // one bar
      {{0, 0, 0}, 1, 0, 0, 1},                                        // no bars asked for: one is drawn
      {{-4, 3, 2}, 1, 1, 1, 0},                                       // nonsense collapses onto the end
      {{36, 20, 5}, 36, 20, 20, 1},                                   // OUT before IN collapses onto IN
      {{36, -3, 50}, 36, 0, 36, 36},                                  // handles off the strip come back onto it
  };
  for (const Case& c : cases) {
    const DeckWaveGlyph::Span s = c.glyph.span();
    EXPECT_EQ(s.bars, c.bars);
    EXPECT_EQ(s.inBar, c.inBar);
    EXPECT_EQ(s.outBar, c.outBar);
    ui::Harness h = deckWave(c.glyph, 360);
    EXPECT_EQ(painted(h, Kind::fill, kBright).size(), std::size_t(c.bright)) << c.glyph.bars << " " << c.glyph.inBar;
    // Strictly greater: with IN on OUT the range has no width, so tint and span must be absent
    // from the view tree, not merely zero wide.
    const bool kept = s.outBar > s.inBar;
    EXPECT_EQ(h.exists(ui::Query::id("deck-tint")), kept);
    EXPECT_EQ(h.exists(ui::Query::id("deck-span")), kept);
    // The slot follows the corrected count. With one bar it is the full 360, so OUT at 1 puts its
    // handle at 354.
    const double slot = 360.0 / s.bars;
    // With IN at 0 the handle is expected at -6, hanging off the strip's left end; it isn't pulled
    // back inside.
    EXPECT_NEAR(h.find(ui::Query::id("deck-in")).frame.origin.x, s.inBar * slot - 6, 0.01);
    EXPECT_NEAR(h.find(ui::Query::id("deck-out")).frame.origin.x, s.outBar * slot - 6, 0.01);
  }
  // A width that is no finite number gives 0, so neither NaN nor infinity gets on into the bars'
  // layout.
  EXPECT_EQ(DeckWaveGlyph::barWidth(std::nan(""), 36), 0);
  EXPECT_EQ(DeckWaveGlyph::barWidth(ui::kInfinity, 36), 0);
}

TEST(TakeRowGlyph, PlayAndTextsLeadTheOtherIconsTrail) {
  ui::Harness h(ui::View(TakeRowGlyph{}).frame(320, std::nullopt), {320, 80});
  const ui::Rect row = h.find(ui::Query::id("take-row")).frame;
  const std::vector<std::string> icons{"play.fill", "slider.horizontal.3", "square.and.arrow.up", "xmark"};
  std::vector<ui::Rect> cells;
  for (const std::string& icon : icons) {
    // An icon's name is used in two ways: as an id it finds the 22 by 22 cell, as a symbol the
    // picture inside, which carries the colour.
    cells.push_back(h.find(ui::Query::id(icon)).frame);
    EXPECT_EQ(h.find(ui::Query::symbol(icon)).color(), Palette::inkDim) << icon;
    EXPECT_DOUBLE_EQ(cells.back().size.width, 22) << icon;
    EXPECT_DOUBLE_EQ(cells.back().size.height, 22) << icon;
  }
  EXPECT_DOUBLE_EQ(row.size.width, 320);
  EXPECT_DOUBLE_EQ(row.size.height, 34);
  EXPECT_DOUBLE_EQ(cells[0].origin.x - row.origin.x, 6);
  EXPECT_DOUBLE_EQ(row.origin.x + row.size.width - (cells[3].origin.x + 22), 6);
  // Starts at 1 because the play icon stands alone at the leading side. In a 320 row the other
  // three sit at 236, 264 and 292, each 22 wide with 6 between.
  for (int i = 1; i < 3; ++i) EXPECT_DOUBLE_EQ(cells[i + 1].origin.x - (cells[i].origin.x + 22), 6);

  const ui::Found date = h.find(ui::Query::text("JUL 20 \u00b7 14:32"));
  const ui::Found length = h.find(ui::Query::text("0:41"));
  EXPECT_EQ(date.font, ui::Font::monospaced(8, ui::FontWeight::semibold));
  EXPECT_EQ(date.color(), Palette::ink);
  EXPECT_EQ(length.font, ui::Font::monospaced(7, ui::FontWeight::medium));
  EXPECT_EQ(length.color(), Palette::inkDim);
  // Date and length are stacked with a shared left edge at 6 + 22 + 6 = 34.
  EXPECT_DOUBLE_EQ(date.frame.origin.x, length.frame.origin.x);
  EXPECT_DOUBLE_EQ(date.frame.origin.x - (cells[0].origin.x + 22), 6);
  // The least room is 16: a spacer of at least 4 with the stack's 6 on both sides of it. The 0.01
  // is for rounding.
  EXPECT_GE(cells[1].origin.x - (date.frame.origin.x + date.frame.size.width), 4 + 12 - 0.01);

  // Squeezed, the texts keep at least 4 points (plus the stack's spacing) before the trailing icons.
  ui::Harness narrow(ui::View(TakeRowGlyph{}).frame(200, std::nullopt), {200, 80});
  const ui::Found d = narrow.find(ui::Query::text("JUL 20 \u00b7 14:32"));
  // At 200 the first trailing icon starts at 116 and the text at 34, so the date has at most 66
  // points; the icons keep their place and the text gives way.
  EXPECT_GE(narrow.find(ui::Query::id("slider.horizontal.3")).frame.origin.x - (d.frame.origin.x + d.frame.size.width),
            16 - 0.01);
  // No icon is a button.
  for (const std::string& icon : icons) EXPECT_FALSE(h.find(ui::Query::id(icon)).accessibility.isButton);
}

TEST(LeverGlyph, SlotLeverAndCaption) {
  ui::Harness h(LeverGlyph{}, {200, 80});
  const ui::Rect slot = h.find(ui::Query::id("lever-slot")).frame;
  const ui::Rect lever = h.find(ui::Query::id("lever-handle")).frame;
  EXPECT_DOUBLE_EQ(slot.size.width, 84);
  EXPECT_DOUBLE_EQ(slot.size.height, 7);
  EXPECT_DOUBLE_EQ(lever.size.width, 4);
  EXPECT_DOUBLE_EQ(lever.size.height, 20);
  // The lever is centred on the slot both ways, so its 20 points stand out 6.5 above and below the
  // 7 point slot.
  EXPECT_NEAR(lever.center().x, slot.center().x, 1e-9);  // the middle position
  EXPECT_NEAR(lever.center().y, slot.center().y, 1e-9);
  // Slot and lever are each one fill in a colour of their own, so another fill in either colour
  // fails the count.
  EXPECT_EQ(painted(h, Kind::fill, Palette::well).size(), 1u);
  EXPECT_EQ(painted(h, Kind::fill, Palette::accentSoft).size(), 1u);

  const ui::Found caption = h.find(ui::Query::text("NECK \u00b7 MID \u00b7 BRIDGE"));
  EXPECT_EQ(caption.font, ui::Font::monospaced(6.5, ui::FontWeight::semibold));
  EXPECT_DOUBLE_EQ(caption.tracking, 1);
  EXPECT_EQ(caption.color(), Palette::inkDim);
  // The lever's 22 point frame, 4 points, then the caption.
  EXPECT_NEAR(caption.frame.origin.y - (slot.center().y + 11), 4, 1e-9);
  // The lever and its caption hang on one centre line, although the caption's width differs from
  // the slot's 84.
  EXPECT_NEAR(caption.center().x, slot.center().x, 1e-9);
}

TEST(ManualDeckFigures, KnobCellTakesTheOfferedWidthAndShrinksItsLabel) {
  // 20 is narrower than the cell's own 22 point knob, 44 is the width the plate figure uses, and
  // 120 has room to spare. The knob keeps 22 in all three.
  for (double width : {20.0, 44.0, 120.0}) {
    ui::Harness h(ManualSheetView::knobCell("INTENSITY", -135).frame(width, std::nullopt).id("cell"), {200, 80});
    EXPECT_DOUBLE_EQ(h.find(ui::Query::id("cell")).frame.size.width, width);
    const ui::Found label = h.find(ui::Query::text("INTENSITY"));
    EXPECT_EQ(label.font, ui::Font::monospaced(6.5, ui::FontWeight::medium));
    EXPECT_DOUBLE_EQ(label.tracking, 0.8);
    EXPECT_EQ(label.color(), Palette::inkDim);
    EXPECT_LT(label.frame.size.height, 12) << width;  // one line, never wrapped
    const ui::Rect knob = h.find(ui::Query::id("knob")).frame;
    EXPECT_DOUBLE_EQ(knob.size.width, 22);
    // The gap is counted from 24 below the knob's top, not from its 22, so the label starts 27
    // below that top.
    EXPECT_NEAR(label.frame.origin.y - (knob.origin.y + 24), 3, 1e-9);
    EXPECT_NEAR(knob.center().x, label.center().x, 1e-9);
  }
  // Two cells in a row share it equally.
  ui::Harness pair(ui::HStack({.spacing = 0}, {ManualSheetView::knobCell("A", 0).id("a"),
                                               ManualSheetView::knobCell("INTENSITY", 0).id("b")})
                       .frame(200, std::nullopt),
                   {200, 80});
  // The labels differ much in length, so equal shares of 100 show that the text doesn't drive the
  // cell's width.
  EXPECT_DOUBLE_EQ(pair.find(ui::Query::id("a")).frame.size.width, 100);
  EXPECT_DOUBLE_EQ(pair.find(ui::Query::id("b")).frame.size.width, 100);
}

// A figure's items in the row the catalogue sets them in.
ui::View placed(ui::View items, double spacing) {
  // The deck, plate, spectrum and plug-in builders leave the spacing to the stack around them, so
  // a test has to pass the gap the figure is set with: 18 for the plate, 8 for the deck keys, 12
  // for the spectrum, 6 for the plug-ins.
  return ui::HStack({.alignment = ui::VerticalAlignment::center, .spacing = spacing}, {std::move(items)});
}

TEST(ManualDeckFigures, PlateKnobCellsStay44WideWhateverTheSlot) {
  // A knob cell left alone takes whatever width it is offered, so the plate has to fix its cells.
  // Three slot widths show that the extra room goes to the trailing spacer and not into the cells.
  for (double width : {300.0, 400.0, 700.0}) {
    ui::Harness h(placed(ManualSheetView::plateFigure(), 18).frame(width, std::nullopt), {width, 80});
    const ui::Rect lever = h.find(ui::Query::id("lever")).frame;
    const ui::Rect vol = h.find(ui::Query::id("plate-vol")).frame;
    const ui::Rect tone = h.find(ui::Query::id("plate-tone")).frame;
    EXPECT_DOUBLE_EQ(vol.size.width, 44) << width;
    EXPECT_DOUBLE_EQ(tone.size.width, 44) << width;
    EXPECT_NEAR(lever.origin.x, 0, 1e-9) << width;  // the spacer takes the rest
    EXPECT_NEAR(vol.origin.x - (lever.origin.x + lever.size.width), 18, 1e-9);
    // TONE starts 44 + 18 = 62 after VOL at any of the three widths.
    EXPECT_NEAR(tone.origin.x - (vol.origin.x + 44), 18, 1e-9);
  }
  ui::Harness h(placed(ManualSheetView::plateFigure(), 18).frame(400, std::nullopt), {400, 80});
  EXPECT_TRUE(h.exists(ui::Query::text("VOL")));
  EXPECT_TRUE(h.exists(ui::Query::text("TONE")));
  // Both knobs carry the same id, so they are counted with `findAll`.
  EXPECT_EQ(h.findAll(ui::Query::id("knob")).size(), 2u);
}

TEST(ManualDeckFigures, DeckKeysOneRedOneAccentAllOutlinedNoneFilled) {
  ui::Harness h(placed(ManualSheetView::deckFigure(), 8).frame(400, std::nullopt), {400, 80});
  struct Key {
    const char* symbol;
    ui::Color tint;
    const char* label;
  };
  // Rows stand in screen order, which the loop relies on. The label is used twice: as the text
  // under the key and, after "key-", as the key's id.
  const Key keys[] = {{"record.circle", Palette::red, "REC"},
                      {"forward.end.fill", Palette::inkDim, "LIVE"},
                      {"play.fill", Palette::inkDim, "PLAY"},
                      {"repeat", Palette::inkDim, "LOOP"},
                      {"largecircle.fill.circle", Palette::inkDim, "SESSION"},
                      {"tray.and.arrow.down.fill", Palette::accentSoft, "TAKES"},
                      {"shippingbox.fill", Palette::inkDim, "CRATE"},
                      {"books.vertical.fill", Palette::inkDim, "SHELF"}};
  const auto outlines = painted(h, Kind::stroke, Palette::hairline);
  const auto fills = h.record().ofKind(Kind::fill);
  double lastX = -1;
  for (const Key& k : keys) {
    const ui::Found symbol = h.find(ui::Query::symbol(k.symbol));
    EXPECT_EQ(symbol.color(), k.tint) << k.symbol;
    EXPECT_EQ(symbol.font, ui::Font::system(10, ui::FontWeight::semibold)) << k.symbol;
    const ui::Rect frame = h.find(ui::Query::id(std::string("key-") + k.label)).frame;
    EXPECT_DOUBLE_EQ(frame.size.width, 26) << k.label;
    EXPECT_DOUBLE_EQ(frame.size.height, 22) << k.label;
    EXPECT_GT(frame.origin.x, lastX) << k.label;  // in table order
    lastX = frame.origin.x;
    // Outlines carry no id, so a key's outline is the one hairline stroke whose frame matches the
    // key's.
    EXPECT_EQ(std::count_if(outlines.begin(), outlines.end(), [&](const ui::Rect& r) { return sameRect(r, frame); }), 1)
        << k.label;
    // Fills are matched by frame alone, whatever their paint, so even a clear or gradient fill
    // behind a key would fail.
    EXPECT_EQ(
        std::count_if(fills.begin(), fills.end(), [&](const auto& op) { return sameRect(op.targetFrame(), frame); }), 0)
        << k.label;
    const ui::Found label = h.find(ui::Query::text(k.label));
    EXPECT_EQ(label.font, ui::Font::monospaced(6, ui::FontWeight::medium));
    EXPECT_DOUBLE_EQ(label.tracking, 0.5);
    EXPECT_EQ(label.color(), Palette::inkFaint);
    // The label starts 22 + 3 = 25 below the key's top.
    EXPECT_NEAR(label.frame.origin.y - (frame.origin.y + 22), 3, 1e-9);
  }
  // Keys 8 apart from the leading edge; the spacer takes the rest.
  EXPECT_NEAR(h.find(ui::Query::id("key-REC")).frame.origin.x, 0, 3);
}

TEST(ManualDeckFigures, ReadoutsAndPluginChips) {
  ui::Harness h(placed(ManualSheetView::spectrumFigure(), 12).frame(300, std::nullopt), {300, 60});
  struct Style {
    const char* text;
    ui::Font font;
    double tracking;
    ui::Color color;
  };
  const Style styles[] = {{"PEAK", ui::Font::monospaced(7, ui::FontWeight::medium), 1.5, Palette::inkFaint},
                          {"196 HZ", ui::Font::monospaced(9, ui::FontWeight::semibold), 1, Palette::accentSoft},
                          {"OUT", ui::Font::monospaced(7, ui::FontWeight::medium), 1.5, Palette::inkFaint},
                          {"-14 DB", ui::Font::monospaced(9, ui::FontWeight::semibold), 1, Palette::accentSoft}};
  // Starts below zero so that a first text at x = 0 passes. After that a text must begin beyond
  // the end of the one before it, which checks both the order and that none overlap.
  double lastRight = -1;
  for (const Style& s : styles) {
    const ui::Found t = h.find(ui::Query::text(s.text));
    EXPECT_EQ(t.font, s.font) << s.text;
    EXPECT_DOUBLE_EQ(t.tracking, s.tracking) << s.text;
    EXPECT_EQ(t.color(), s.color) << s.text;
    EXPECT_GT(t.frame.origin.x, lastRight) << s.text;
    lastRight = t.frame.origin.x + t.frame.size.width;
  }
  // A caption and its value are 5 apart, not the 12 handed to `placed`, so the pair sits in a
  // stack of its own.
  EXPECT_NEAR(h.find(ui::Query::text("196 HZ")).frame.origin.x -
                  (h.find(ui::Query::text("PEAK")).frame.origin.x + h.find(ui::Query::text("PEAK")).frame.size.width),
              5, 1e-9);
  EXPECT_LT(h.find(ui::Query::text("PEAK")).frame.origin.x, 1e-9);  // pushed to the leading edge

  ui::Harness chips(placed(ManualSheetView::pluginsFigure(), 6), {400, 60});
  // Comparing the full list fixes the order of the chips and rules out further text.
  EXPECT_EQ(chips.texts(), (std::vector<std::string>{"K-72 EFFECTS", "K-72 GUITAR", "K-72 BASS"}));
  EXPECT_EQ(chips.find(ui::Query::text("K-72 EFFECTS")).color(), Palette::inkDim);
  EXPECT_EQ(chips.find(ui::Query::text("K-72 GUITAR")).color(), Palette::accentSoft);
  EXPECT_EQ(chips.find(ui::Query::text("K-72 BASS")).color(), Palette::accentSoft);
  // Outlines are told apart by colour: one hairline for the dim chip and two deep accent ones for
  // the two accented chips.
  EXPECT_EQ(painted(chips, Kind::stroke, Palette::hairline).size(), 1u);
  EXPECT_EQ(painted(chips, Kind::stroke, Palette::accentDeep).size(), 2u);
}

// The figures as the catalogue places them, each in a labelled slot of the gallery page.
std::vector<std::pair<std::string, ui::View>> placedFigures() {
  // Built afresh on each call, so the ink check and the gallery page below don't share views. The
  // last two entries are edge cases of the wave: IN on OUT, and a 60 point strip whose slots of
  // about 1.67 force the bars to their 1 point floor.
  return {
      {"plate", placed(ManualSheetView::plateFigure(), 18)},
      {"deck", ui::VStack({.alignment = ui::HorizontalAlignment::center, .spacing = 8},
                          {ManualSheetView::deckWave(), placed(ManualSheetView::deckFigure(), 8)})},
      {"takes", ManualSheetView::takeRow()},
      {"spectrum", placed(ManualSheetView::spectrumFigure(), 12)},
      {"plugins", placed(ManualSheetView::pluginsFigure(), 6)},
      {"lever", LeverGlyph{}},
      {"wave 12=12", DeckWaveGlyph{36, 12, 12}},
      {"wave narrow", ui::View(DeckWaveGlyph{36, 10, 24}).frame(60, std::nullopt)},
  };
}

TEST(ManualDeckFigures, EachFigureDrawsWithInkAndTheGalleryPage) {
  // Each figure alone draws something other than the ground it lies on.
  for (const auto& [name, figure] : placedFigures()) {
    // The background is the same colour the pixels are compared with, so only what the figure
    // itself paints can count.
    ui::Harness h(figure.frame(360, 90).background(ui::View(Palette::chassis)), {360, 90});
    const ui::Image image = h.render(1);
    int ink = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const ui::Color c = image.pixel(x, y);
        // The three channel differences are added up. A pixel off by 0.06 in each gives 0.18 and
        // counts; one off by 0.04 in each gives 0.12 and doesn't, so the faintest edges are left
        // out.
        if (std::abs(c.red - Palette::chassis.red) + std::abs(c.green - Palette::chassis.green) +
                std::abs(c.blue - Palette::chassis.blue) >
            0.15)
          ++ink;
      }
    }
    EXPECT_GT(ink, 40) << name;
  }

  std::vector<ui::View> rows;
  for (const auto& [name, figure] : placedFigures()) {
    // The names take a fixed 80 points, so the figures line up at 12 + 80 + 8 = 100 from the
    // window's left.
    rows.push_back(ui::HStack(
        {.alignment = ui::VerticalAlignment::center, .spacing = 8},
        {ui::Text(name).font(ui::Font::monospaced(9)).foregroundColor(Palette::inkDim).frame(80, std::nullopt),
         figure}));
  }
  ui::Harness h(
      ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 14}, rows)
          .padding(12)
          .frame({.maxWidth = ui::kInfinity, .maxHeight = ui::kInfinity, .alignment = ui::Alignment::topLeading()})
          .background(ui::View(Palette::chassis)),
      {460, 560});
  EXPECT_EQ(ui::writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/manual-deck-figures.png"), "");
}

}  // namespace
}  // namespace k72

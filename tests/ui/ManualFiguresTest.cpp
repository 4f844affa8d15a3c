// The manual's figures: the tile, add tile, neck and chord chip glyphs; the pedal and guitar figures with the
// legend row and quartz days; the rig figures; the catalogue's placement; and a gallery page of them.
#include "platform/ui/Primitives.h"
#include "platform/ui/RecordingPainter.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/manual/ManualGlyphs.h"
#include "src/ui/manual/ManualSheetView.h"
#include "tests/support/GalleryPage.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace k72 {
namespace {

using namespace ui;
using Kind = RecordingPainter::Kind;

// The figures this file's builders draw (the plate, deck, takes, spectrum and plug-in figures are built apart).

// The view laid out from the top-left corner of a window `size` big.
View topLeft(View v) {
  // Only the outer frame grows to fill the window. The view inside keeps its natural size, so
  // positions and sizes read from it aren't altered by centring or stretching.
  return v.frame({.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::topLeading()});
}

// A Paint may also be a gradient, which gives no value here. Callers that dereference the result
// at once count on the paint being a flat colour.
std::optional<Color> colorOf(const Paint& p) {
  if (const Color* c = std::get_if<Color>(&p)) return *c;
  return std::nullopt;
}

// The colours of the recorded fills (or strokes) whose path is `w` by `h`, in drawing order.
std::vector<Color> paintsOfSize(RecordingPainter& rec, Kind kind, double w, double h) {
  // The size is that of the path before its transform, so a turned shape still matches. Gradient
  // paints are left out: a shape of the right size filled with one adds nothing to the list.
  std::vector<Color> out;
  for (const auto& op : rec.ofKind(kind))
    if (std::abs(op.frame.size.width - w) < 0.01 && std::abs(op.frame.size.height - h) < 0.01)
      if (auto c = colorOf(op.paint)) out.push_back(*c);
  return out;
}

// A glow is a shadow set on a layer, not a fill, so it is read from the operations that open
// layers. The result has one colour per shadowed layer, in drawing order.
std::vector<Color> glows(RecordingPainter& rec) {
  std::vector<Color> out;
  for (const auto& op : rec.ofKind(Kind::beginLayer))
    if (op.layer.shadow) out.push_back(op.layer.shadow->color);
  return out;
}

// Opacity counts like the three colour channels, so red at 0.5 isn't taken for full red. The small
// tolerance only absorbs rounding.
bool near(const Color& a, const Color& b) {
  return std::abs(a.red - b.red) < 1e-6 && std::abs(a.green - b.green) < 1e-6 && std::abs(a.blue - b.blue) < 1e-6 &&
         std::abs(a.opacity - b.opacity) < 1e-6;
}

// Prints the expression it was given and ends in an open stream, so a caller can add more with
// `<<`. Where an optional colour is passed, the caller dereferences it first.
#define EXPECT_COLOR(actual, expected) EXPECT_TRUE(near((actual), (expected))) << #actual

TEST(ManualFigureGlyphs, MiniTileLampCodeAndGlowFollowLit) {
  for (bool lit : {true, false}) {
    SCOPED_TRACE(lit ? "lit" : "unlit");
    Harness h(MiniTile{.designation = "OD-9", .led = Palette::red, .lit = lit, .wide = false}, {120, 120});
    RecordingPainter rec = h.record();
    // The lamp is found by its size: 5 by 5 fits no other flat fill or stroke of the tile, such as
    // the 14 by 14 stomp switch.
    const auto lampFill = paintsOfSize(rec, Kind::fill, 5, 5);
    const auto lampRing = paintsOfSize(rec, Kind::stroke, 5, 5);
    ASSERT_EQ(lampFill.size(), 1u);
    ASSERT_EQ(lampRing.size(), 1u);
    // Lit, fill and ring both take the LED's colour; unlit, the lamp is still drawn, as a dark
    // well with a hairline ring.
    EXPECT_COLOR(lampFill[0], lit ? Palette::red : Palette::well);
    EXPECT_COLOR(lampRing[0], lit ? Palette::red : Palette::hairline);
    const auto glow = glows(rec);
    // ASSERT, because the lit branch reads the first entry next.
    ASSERT_EQ(glow.size(), lit ? 1u : 0u) << "an unlit lamp casts no glow";
    if (lit) {
      EXPECT_COLOR(glow[0], Palette::red.withOpacity(0.7));
    }
    EXPECT_COLOR(*h.find(Query::text("OD-9")).color(), lit ? Palette::ink : Palette::inkDim);
    // The stomp switch: a metal gradient with a deep rim, whatever the lamp does.
    const auto rim = paintsOfSize(rec, Kind::stroke, 14, 14);
    ASSERT_EQ(rim.size(), 1u);
    EXPECT_COLOR(rim[0], Palette::metalDeep);
  }
}

TEST(ManualFigureGlyphs, TilesShareTheirRowAndAWideOneStopsAt84) {
  // Two tiles that aren't wide split the row evenly, 300 / 2 = 150 each.
  Harness pair(HStack({.spacing = 0},
                      {MiniTile{.designation = "A", .led = Palette::accent, .lit = true, .wide = false}.id("a"),
                       MiniTile{.designation = "B", .led = Palette::accent, .lit = false, .wide = false}.id("b")}),
               {300, 120});
  EXPECT_NEAR(pair.find(Query::id("a")).frame.size.width, 150, 0.01);
  EXPECT_NEAR(pair.find(Query::id("b")).frame.size.width, 150, 0.01);

  Harness wide(HStack({.spacing = 0},
                      {MiniTile{.designation = "DL-1", .led = Palette::accent, .lit = true, .wide = true}.id("wide"),
                       AddTileGlyph{}.id("add")}),
               {300, 120});
  // A tile marked wide stops at 84, and the add tile has no such limit, so it takes the remaining
  // 300 - 84 = 216.
  EXPECT_NEAR(wide.find(Query::id("wide")).frame.size.width, 84, 0.01);
  EXPECT_NEAR(wide.find(Query::id("add")).frame.size.width, 216, 0.01);
  EXPECT_GE(wide.find(Query::id("add")).frame.size.height, 58);

  // The add tile's border is dashed 4 on, 3 off, inside its edge, around a faint plus.
  Harness add(AddTileGlyph{}.frame(100, std::nullopt), {100, 100});
  RecordingPainter rec = add.record();
  const auto strokes = rec.ofKind(Kind::stroke);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0].strokeStyle.dash, (std::vector<double>{4, 3}));
  // The dashed path is 57 high against a tile of at least 58, which puts it just inside the tile's
  // edge.
  EXPECT_NEAR(strokes[0].frame.size.height, 57, 0.01);
  EXPECT_COLOR(*add.find(Query::symbol("plus")).color(), Palette::inkFaint);
}

TEST(ManualFigureGlyphs, NeckPlacesFretsEveryTwelfthAndTheTwelfthInlayBrighter) {
  Harness h(topLeft(NeckGlyph{}.frame(120, std::nullopt)), {200, 100});
  EXPECT_NEAR(h.find(Query::id("neck")).frame.size.height, 58, 0.01);
  RecordingPainter rec = h.record();

  std::vector<double> frets;
  std::vector<std::pair<double, double>> strings;  // (y, line width)
  // Strokes are sorted by shape: no width means a fret, no height means a string. A stroke with
  // both, such as an outline, falls through and isn't counted.
  for (const auto& op : rec.ofKind(Kind::stroke)) {
    const Rect r = op.targetFrame();
    if (r.size.width < 0.01) {
      frets.push_back(r.origin.x);
      // Frets run from y = 2 to y = 56, leaving 2 points clear at both edges of the 58 point neck.
      EXPECT_NEAR(r.origin.y, 2, 0.01);
      EXPECT_NEAR(r.size.height, 54, 0.01);
    } else if (r.size.height < 0.01) {
      strings.emplace_back(r.origin.y, op.strokeStyle.lineWidth);
      EXPECT_COLOR(*colorOf(op.paint), Palette::inkDim.withOpacity(0.65));
    }
  }
  // The 120 points hold twelve cells of 10, and only the eleven lines between cells are drawn, at
  // 10 to 110; the neck's two ends get none.
  ASSERT_EQ(frets.size(), 11u);
  for (int i = 0; i < 11; ++i) EXPECT_NEAR(frets[i], 10.0 * (i + 1), 0.01) << i;
  ASSERT_EQ(strings.size(), 6u);
  // Six strings share 58 points and lie in the middle of their bands, so the lowest is half a
  // band, 58 / 12 or about 4.83, above the bottom edge, at 53.17. The list is in drawing order:
  // front() is the string drawn first.
  EXPECT_NEAR(strings.front().first, 58 - 58.0 / 12, 0.01) << "the thickest string lies lowest";
  EXPECT_NEAR(strings.front().second, 3.1, 1e-9);
  EXPECT_NEAR(strings.back().second, 1.1, 1e-9);

  std::vector<std::pair<double, double>> inlays;  // (centre x, opacity)
  // Inlays are recognised by their 5 point width.
  for (const auto& op : rec.ofKind(Kind::fill))
    if (std::abs(op.frame.size.width - 5) < 0.01)
      inlays.emplace_back(op.targetFrame().center().x, colorOf(op.paint)->opacity);
  // An inlay sits in the middle of its cell, at (n - 0.5) * 10: cells 3, 5, 7, 9 and 12 give 25,
  // 45, 65, 85 and 115. Only the twelfth has the stronger opacity.
  const std::vector<std::pair<double, double>> expected{{25, 0.5}, {45, 0.5}, {65, 0.5}, {85, 0.5}, {115, 0.8}};
  ASSERT_EQ(inlays.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(inlays[i].first, expected[i].first, 0.01) << i;
    EXPECT_NEAR(inlays[i].second, expected[i].second, 1e-9) << i;
  }
}

TEST(ManualFigureGlyphs, ChordChipHeldWinsOverMinor) {
  struct Case {
    bool minor, held;
    Color fill, text;
  };
  // The four combinations. The last two rows share their colours: once a chip is held, being minor
  // no longer changes its fill or text, though the "m" is still written.
  const std::vector<Case> cases{{false, false, Palette::panel, Palette::ink},
                                {true, false, Palette::well, Palette::inkDim},
                                {false, true, Palette::accentSoft, Palette::onAccent},
                                {true, true, Palette::accentSoft, Palette::onAccent}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.minor ? "minor" : "major") + (c.held ? " held" : ""));
    Harness h(ChordChipGlyph{.root = "C", .minor = c.minor, .held = c.held}.id("chip"), {100, 100});
    const Found chip = h.find(Query::id("chip"));
    EXPECT_NEAR(chip.frame.size.width, 44, 0.01);
    EXPECT_NEAR(chip.frame.size.height, 40, 0.01);
    RecordingPainter rec = h.record();
    const auto fills = paintsOfSize(rec, Kind::fill, 44, 40);
    ASSERT_FALSE(fills.empty());
    // The first fill of the chip's full size is its ground; a later fill of that size would lie
    // over it and isn't checked.
    EXPECT_COLOR(fills[0], c.fill);
    EXPECT_COLOR(*h.find(Query::text("C")).color(), c.text);
    EXPECT_EQ(h.exists(Query::text("m")), c.minor);
    if (c.minor) {
      EXPECT_COLOR(*h.find(Query::text("m")).color(), c.text);
    }
    EXPECT_EQ(paintsOfSize(rec, Kind::fill, 12, 2).size(), 1u) << "one underline";
  }
}

// Chip and text colours of the chip-and-readout figures, by label; nothing else is written.
TEST(ManualPedalFigures, EachFigureLightsAndMarksOnlyItsOwnChips) {
  // The text colour tells the states apart: dim for a plain chip, the on-accent colour for a lit
  // one, soft accent for a marked one. The readouts "422 MS" and "2.2 S" use the same soft accent
  // as marked chips.
  const Color plain = Palette::inkDim, lit = Palette::onAccent, marked = Palette::accentSoft;
  // Labels stand in the order they are drawn, since the loop compares them with `texts()` as a
  // whole list.
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, Color>>>> cases{
      {"dl-1",
       {{"TAP", plain},
        {"1/4", plain},
        {"1/8\u00b7", lit},
        {"1/8", plain},
        {"1/8T", plain},
        {"422 MS", Palette::accentSoft}}},
      {"rv-1", {{"ROOM", plain}, {"PLATE", lit}, {"HALL", plain}, {"2.2 S", Palette::accentSoft}}},
      {"experiments", {{"QZ-69", marked}, {"HS-95", marked}, {"CV-40", marked}}},
      {"bass", {{"GUITAR", plain}, {"BASS", marked}}},
      {"folds", {{"THE HEAD  \u203a", plain}, {"G-6 \u00b7 GUITAR  \u203a", plain}, {"CHORDS", lit}, {"PLATE", plain}}},
      {"speaker", {{"SPKR \u00b7 4\u00d712 PAIR", marked}, {"SPKR \u00b7 1\u00d712", plain}}},
  };
  for (const auto& [id, labels] : cases) {
    SCOPED_TRACE(id);
    // The stack gathers the figure's items under one id, so the height of the whole figure can be
    // measured.
    Harness h(VStack({ManualSheetView::figure(id)}).id("slot"), {700, 100});
    std::vector<std::string> written;
    for (const auto& [label, color] : labels) {
      written.push_back(label);
      const Found t = h.find(Query::text(label));
      EXPECT_COLOR(*t.color(), color) << label;
    }
    // List equality catches a wrong order and an extra label as well as a misspelt one.
    EXPECT_EQ(h.texts(), written) << "labels exactly as written, spaces included";
    EXPECT_NEAR(h.find(Query::id("slot")).frame.size.height, 22, 0.01) << "one line of 22 pt chips";
  }
  // The readouts are medium text, not chips.
  Harness delay(ManualSheetView::figure("dl-1"), {700, 100});
  const Found ms = delay.find(Query::text("422 MS"));
  EXPECT_EQ(ms.font, Font::monospaced(9, FontWeight::medium));
  // The readout has no chip around it; its text is only held to within 3 points of the height of a
  // chip's text.
  EXPECT_NEAR(ms.frame.size.height, delay.find(Query::text("TAP")).frame.size.height, 3);
}

TEST(ManualPedalFigures, QuartzWeekLightsSundayTuesdayWednesdayAndFriday) {
  Harness h(ManualSheetView::figure("qz-69"), {400, 100});
  EXPECT_EQ(h.texts(), (std::vector<std::string>{"SU", "MO", "TU", "WE", "TH", "FR", "SA"}));
  // Indexed like the day names, Sunday first, so indices 0, 2, 3 and 5 are lit.
  const std::vector<bool> lit{true, false, true, true, false, true, false};
  RecordingPainter rec = h.record();
  // Discs and rings come back in drawing order, which is what ties entry i to day i.
  const auto discs = paintsOfSize(rec, Kind::fill, 9, 9);
  const auto rings = paintsOfSize(rec, Kind::stroke, 9, 9);
  ASSERT_EQ(discs.size(), 7u);
  ASSERT_EQ(rings.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_COLOR(discs[i], lit[i] ? Palette::accent : Palette::well);
    EXPECT_COLOR(rings[i], lit[i] ? Palette::accent : Palette::hairline);
  }
  const auto glow = glows(rec);
  // An unlit day keeps its disc and ring but has no shadow, hence four glows for seven discs.
  ASSERT_EQ(glow.size(), 4u) << "only the lit days glow";
  for (const Color& c : glow) EXPECT_COLOR(c, Palette::accent.withOpacity(0.6));
  // A lit day's name is dim ink and an unlit one's is fainter still, so the label follows the
  // lamp.
  EXPECT_COLOR(*h.find(Query::text("SU")).color(), Palette::inkDim);
  EXPECT_COLOR(*h.find(Query::text("MO")).color(), Palette::inkFaint);
}

TEST(ManualPedalFigures, LegendCaptionWrapsAndItsDotStaysCentred) {
  const std::string caption = "HELD \u2014 THE NECK STRUMS THE CHORD.";
  // The same caption is laid out twice, free in a 600 point window and squeezed to 90, so its
  // one-line height serves as the measure for the wrapped one.
  Harness wide(topLeft(ManualSheetView::legendRow(Palette::accentSoft, caption).id("row")), {600, 200});
  Harness narrow(topLeft(ManualSheetView::legendRow(Palette::accentSoft, caption).frame(90, std::nullopt).id("row")),
                 {600, 200});
  const Found one = wide.find(Query::text(caption));
  const Found many = narrow.find(Query::text(caption));
  EXPECT_EQ(one.font, Font::monospaced(8, FontWeight::medium));
  EXPECT_DOUBLE_EQ(one.tracking, 0.8);
  // Wrapped text must be about two lines high or more; the 1 point is slack for line spacing.
  EXPECT_GT(many.frame.size.height, 2 * one.frame.size.height - 1) << "the caption wraps onto more lines";
  // The row is exactly as high as the wrapped caption, so the dot adds no height.
  EXPECT_NEAR(narrow.find(Query::id("row")).frame.size.height, many.frame.size.height, 0.01);
  RecordingPainter rec = narrow.record();
  for (const auto& op : rec.ofKind(Kind::fill)) {
    // The dot has no id and is picked out by its 6 point width. It is centred on the whole
    // caption, not on its first line.
    if (std::abs(op.frame.size.width - 6) < 0.01) {
      EXPECT_NEAR(op.targetFrame().center().y, many.frame.center().y, 0.01) << "the dot stays centred";
    }
  }
}

// Figures that end in a spacer hold the slot's leading edge; the others are centred in it.
TEST(ManualPedalFigures, RowsWithASpacerKeepTheirItemsAtTheLeadingEdge) {
  // The flag says whether the figure ends in a spacer: true expects the items at the leading edge,
  // false expects them centred.
  const std::vector<std::pair<std::string, bool>> cases{
      {"dl-1", true}, {"rv-1", true},   {"experiments", true}, {"qz-69", true}, {"chords", true}, {"midi", true},
      {"path", true}, {"header", true}, {"tile", true},        {"bass", false}, {"folds", false}, {"speaker", false}};
  for (const auto& [id, leading] : cases) {
    Harness h(VStack({ManualSheetView::figure(id)}).frame(760, std::nullopt), {760, 200});
    // Starting values far outside the window, so the first text replaces both. After the loop they
    // hold the outer edges of the figure's text.
    double left = 1e9, right = -1e9;
    for (const std::string& t : h.texts()) {
      const Rect r = h.find(Query::text(t)).frame;
      left = std::min(left, r.minX());
      right = std::max(right, r.maxX());
    }
    if (leading) {
      // 60 and not 0, because a chip's padding, a lamp or a tile may stand before the first text.
      EXPECT_LT(left, 60) << id;
    } else {
      // Centred means equal margins: text running from 200 to 560 in the 760 slot leaves 200 on
      // both sides.
      EXPECT_NEAR(left, 760 - right, 0.5) << id << " is centred";
    }
  }
}

TEST(ManualPedalFigures, NeckChordsAndMidi) {
  Harness neck(ManualSheetView::figure("neck").frame(300, std::nullopt), {300, 120});
  const Found caption = neck.find(Query::text("TAP \u2014 PICK \u00b7 DRAG \u2014 SLIDE \u00b7 PUSH \u2014 BEND"));
  EXPECT_EQ(caption.font, Font::monospaced(7, FontWeight::medium));
  EXPECT_COLOR(*caption.color(), Palette::inkFaint);
  const Found glyph = neck.find(Query::id("neck"));
  EXPECT_NEAR(glyph.frame.size.width, 300, 0.01);
  // The caption starts 6 below the neck.
  EXPECT_NEAR(caption.frame.minY() - glyph.frame.maxY(), 6, 0.01);
  EXPECT_NEAR(caption.frame.minX(), glyph.frame.minX(), 0.01) << "leading-aligned under the neck";

  Harness chords(ManualSheetView::figure("chords"), {600, 100});
  // The order is that of drawing: the held chip's "C", then the minor chip's "C" and "m", then the
  // two captions.
  EXPECT_EQ(chords.texts(), (std::vector<std::string>{"C", "C", "m", "HELD \u2014 THE NECK STRUMS THE CHORD.",
                                                      "LOW / MID / HIGH THIRD = THE VOICING."}));
  // Both chips have the same root, so they are told apart by position: the first is the held one,
  // the second the minor one.
  const auto held = chords.findAll(Query::text("C"));
  EXPECT_COLOR(*held[0].color(), Palette::onAccent);
  EXPECT_COLOR(*held[1].color(), Palette::inkDim);
  // Both names are centred in their 44 pt chips, the minor one with its "m" one point after the root.
  const double m = chords.find(Query::text("m")).frame.size.width;
  // The first "C" is centred alone; the second shares its chip with a gap of 1 and the "m", which
  // moves it left by half of their width. The root's own width cancels out, leaving 58 - (1 + m) /
  // 2: an "m" 5 wide would give 55.
  EXPECT_NEAR(held[1].frame.minX() - held[0].frame.minX(), 44 + 14 - (1 + m) / 2, 0.01) << "chips 14 pt apart";

  Harness midi(ManualSheetView::figure("midi"), {400, 100});
  EXPECT_EQ(midi.texts(), (std::vector<std::string>{"MIDI", "\u2014 A KEY IS DOWN."}));
  EXPECT_EQ(midi.find(Query::text("MIDI")).font, Font::monospaced(7, FontWeight::semibold));
  RecordingPainter rec = midi.record();
  // One glow, so the lamp beside "MIDI" is lit and nothing else in the figure shines.
  ASSERT_EQ(glows(rec).size(), 1u);
  EXPECT_COLOR(glows(rec)[0], Palette::signalGreen.withOpacity(0.7));
}

TEST(ManualRigFigures, PathShowsFiveStagesAndOnlyTapeIsLit) {
  Harness h(ManualSheetView::figure("path"), {600, 100});
  // Five stages with four arrows between them make nine texts.
  EXPECT_EQ(h.texts(), (std::vector<std::string>{"GUITAR", "\u2192", "BOARD", "\u2192", "AMP", "\u2192", "SPKR",
                                                 "\u2192", "TAPE"}));
  for (const char* stage : {"GUITAR", "BOARD", "AMP", "SPKR"})
    EXPECT_COLOR(*h.find(Query::text(stage)).color(), Palette::inkDim) << stage;
  EXPECT_COLOR(*h.find(Query::text("TAPE")).color(), Palette::ink);
  RecordingPainter rec = h.record();
  // An unlit stage has no lamp at all, unlike an unlit tile, which keeps a dark one.
  EXPECT_EQ(paintsOfSize(rec, Kind::fill, 5, 5).size(), 1u) << "one lamp";
  int red = 0, hair = 0;
  for (const auto& op : rec.ofKind(Kind::stroke)) {
    const Color c = *colorOf(op.paint);
    // The comparison gives a bool that is added as 0 or 1. Opacity is part of it, so the red
    // outline counts only at 0.5.
    red += near(c, Palette::red.withOpacity(0.5));
    hair += near(c, Palette::hairline);
  }
  EXPECT_EQ(red, 1);
  // One red outline and four hairlines, one for each of the five stages.
  EXPECT_EQ(hair, 4);

  // A stage is 22 high and 14 wider than its lamp-and-label row; unlit, there is no slot for a lamp.
  for (bool lit : {false, true}) {
    Harness s(ManualSheetView::pathStage("AMP", lit).id("stage"), {200, 100});
    const Found stage = s.find(Query::id("stage"));
    EXPECT_NEAR(stage.frame.size.height, 22, 0.01);
    const double label = s.find(Query::text("AMP")).frame.size.width;
    // The 14 is the stage's padding, both sides together. A lit stage adds the 5 point lamp and a
    // 4 point gap, so it is the label plus 23.
    EXPECT_NEAR(stage.frame.size.width, label + 14 + (lit ? 5 + 4 : 0), 0.01) << lit;
  }
}

TEST(ManualRigFigures, HeaderShowsWordmarkStepperAndTapeUnderTheirCaptions) {
  Harness h(topLeft(ManualSheetView::figure("header")), {500, 120});
  // The wordmark is three separate texts, "K", "-" and "72", because the dash has a colour of its
  // own.
  EXPECT_EQ(h.texts(),
            (std::vector<std::string>{"K", "-", "72", "EFFECTS", "THE MANUAL", "ZEVUDI ZUV", "THE RIG", "THE DECK"}));
  EXPECT_EQ(h.find(Query::text("K")).font, Font::system(14, FontWeight::bold));
  EXPECT_COLOR(*h.find(Query::text("-")).color(), Palette::accent);
  EXPECT_COLOR(*h.find(Query::text("72")).color(), Palette::ink);
  EXPECT_EQ(h.find(Query::text("EFFECTS")).font, Font::monospaced(5.5, FontWeight::medium));
  EXPECT_COLOR(*h.find(Query::text("ZEVUDI ZUV")).color(), Palette::accentSoft);
  for (const char* s : {"chevron.left", "chevron.right", "recordingtape"})
    EXPECT_COLOR(*h.find(Query::symbol(s)).color(), Palette::inkDim) << s;
  // The three columns hang from the row's top; each caption sits 4 under its piece.
  const Found tape = h.find(Query::symbol("recordingtape"));
  // The three captions all start at 30: the piece above takes 26 points and the gap 4, which keeps
  // them on one line though wordmark, stepper and tape differ in height.
  EXPECT_NEAR(h.find(Query::text("THE DECK")).frame.minY(), 26 + 4, 0.01);
  EXPECT_NEAR(h.find(Query::text("THE RIG")).frame.minY(), 26 + 4, 0.01);
  EXPECT_NEAR(h.find(Query::text("THE MANUAL")).frame.minY(), 26 + 4, 0.01);
  EXPECT_LT(tape.frame.minY(), 26);
}

TEST(ManualRigFigures, LegendFiguresListTheirRowsInOrder) {
  struct Case {
    std::string id;
    std::vector<std::pair<Color, std::string>> rows;
  };
  // Each row pairs the dot's colour with its caption, in the order drawn from top to bottom.
  const std::vector<Case> cases{
      {"rear-panel",
       {{Palette::signalGreen, "GREEN BAR = SIGNAL ARRIVING AT THE JACK."},
        {Palette::accent, "LIT 1 \u00b7 2 = WHICH INTERFACE JACKS THE AMP HEARS."},
        {Palette::inkDim, "MIC OFF \u00b7 TAP TO ARM \u2014 THE ONE DELIBERATE SWITCH."},
        {Palette::red, "RED WORDS = GUARDED, LIVE, OR DROPPING. READ THEM."},
        {Palette::inkFaint, "12 MS \u2014 THE ROUND TRIP, JACK TO EAR."}}},
      {"tile",
       {{Palette::accent, "LED \u2014 BLONDE = ENGAGED."},
        {Palette::ink, "UPPER BODY \u2014 TAP TO SELECT, HOLD TO DRAG."},
        {Palette::inkDim, "BELOW THE HAIRLINE \u2014 THE STOMP."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Harness h(topLeft(ManualSheetView::figure(c.id)), {700, 300});
    std::vector<std::string> texts = h.texts();
    // `texts()` begins with the code on the drawn tile, which is no legend row and has to go
    // before the lists are compared.
    if (c.id == "tile") texts.erase(texts.begin());  // the tile's own code
    std::vector<std::string> captions;
    for (const auto& row : c.rows) captions.push_back(row.second);
    EXPECT_EQ(texts, captions);
    RecordingPainter rec = h.record();
    // Legend dots are 6 by 6 and tile lamps 5 by 5, so the tile's own lamp doesn't slip in among
    // the dots.
    const auto dots = paintsOfSize(rec, Kind::fill, 6, 6);
    ASSERT_EQ(dots.size(), c.rows.size());
    for (std::size_t i = 0; i < dots.size(); ++i) EXPECT_COLOR(dots[i], c.rows[i].first) << i;
  }
  // The tile figure's wide tile stops at 84 however wide the slot is.
  Harness tile(topLeft(ManualSheetView::figure("tile")), {700, 300});
  const Found code = tile.find(Query::text("DL-1"));
  // The code is centred in the 84 point tile, at 84 / 2 = 42, though the slot is 700 wide.
  EXPECT_NEAR(code.frame.center().x, 42, 0.01);
  // Tile 84, gap 14, dot 6 and gap 6 put the captions at 110.
  EXPECT_NEAR(tile.find(Query::text("LED \u2014 BLONDE = ENGAGED.")).frame.minX(), 84 + 14 + 6 + 6, 0.01);
}

TEST(ManualRigFigures, PanelHangsTheJewel4PointsBelowTheRowTop) {
  Harness h(topLeft(ManualSheetView::figure("panel").frame(320, std::nullopt)), {320, 200});
  RecordingPainter rec = h.record();
  int jewels = 0;
  for (const auto& op : rec.ofKind(Kind::fill)) {
    // The jewel has no id; it is known by being the 11 point wide fill with a radial gradient.
    if (!std::holds_alternative<RadialGradient>(op.paint) || std::abs(op.frame.size.width - 11) > 0.01) continue;
    ++jewels;
    EXPECT_NEAR(op.targetFrame().minY(), 4, 0.01);
  }
  // Also keeps the test from passing when the loop finds no jewel and so checks no position.
  EXPECT_EQ(jewels, 1);
}

TEST(ManualRigFigures, VelcroTilesShareTheRowUnderATrailingCaption) {
  const double width = 405;
  Harness h(topLeft(ManualSheetView::figure("velcro").frame(width, std::nullopt)), {width, 200});
  EXPECT_EQ(h.texts(), (std::vector<std::string>{"SIGNAL \u2192", "LP-1", "CP-1", "OD-9"}));
  EXPECT_NEAR(h.find(Query::text("SIGNAL \u2192")).frame.maxX(), width, 0.01) << "over the row's trailing end";
  // Four cells, three tiles and the add tile, with three gaps of 5 between them: (405 - 15) / 4 =
  // 97.5.
  const double cell = (width - 3 * 5) / 4;
  const std::vector<std::pair<std::string, Color>> tiles{
      {"LP-1", Palette::ink}, {"CP-1", Palette::ink}, {"OD-9", Palette::inkDim}};
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const Found code = h.find(Query::text(tiles[i].first));
    // Cells start 102.5 apart, so the codes are centred on 48.75, 151.25 and 253.75.
    EXPECT_NEAR(code.frame.center().x, i * (cell + 5) + cell / 2, 0.01) << tiles[i].first;
    EXPECT_COLOR(*code.color(), tiles[i].second);
  }
  RecordingPainter rec = h.record();
  const auto lamps = paintsOfSize(rec, Kind::fill, 5, 5);
  // The lamps come in tile order. The third is a dark well, which agrees with the dim code of
  // "OD-9": that tile is the unlit one.
  ASSERT_EQ(lamps.size(), 3u);
  EXPECT_COLOR(lamps[0], Palette::red);
  EXPECT_COLOR(lamps[1], Palette::accent);
  EXPECT_COLOR(lamps[2], Palette::well);
  EXPECT_EQ(h.findAll(Query::symbol("plus")).size(), 1u);
}

// Every figure built here draws something; ids that are not in the catalogue, even by case or a space, draw
// nothing and take no room.
TEST(ManualCatalogue, EveryFiguredIdDrawsWithInkAndUnknownIdsAreEmpty) {
  const std::vector<std::string>& ids = ManualSheetView::figuredIds();
  // The ordered list and `figured()` must agree in size; an id listed twice would make them
  // differ.
  ASSERT_EQ(ids.size(), ManualSheetView::figured().size()) << "figured ids repeat";
  for (const std::string& id : ids) {
    Harness h(VStack({ManualSheetView::figure(id)}).frame(420, std::nullopt).id("slot"), {420, 200});
    RecordingPainter rec = h.record();
    int ink = 0;
    for (const auto& op : rec.ops()) {
      // Only operations that can leave a mark count. Opening a layer, for one, draws nothing by
      // itself and is skipped.
      if (op.kind != Kind::fill && op.kind != Kind::stroke && op.kind != Kind::text && op.kind != Kind::symbol)
        continue;
      const auto c = colorOf(op.paint);
      // A gradient has no single colour and counts as ink; a flat colour counts only if it isn't
      // fully clear, so the invisible fill of a plain chip doesn't make a figure pass.
      ink += !c || c->opacity > 0;
    }
    EXPECT_GT(ink, 0) << id;
    EXPECT_GT(h.find(Query::id("slot")).frame.size.height, 0) << id;
  }
  // Near misses of real ids: other case, a space before or after, a missing hyphen, a plural, and
  // nothing at all. The lookup must match exactly and not tidy its input.
  for (const char* other : {"Path", "path ", "", "PATH", " neck", "qz69", "tiles"}) {
    Harness h(VStack({ManualSheetView::figure(other)}).id("slot"), {100, 100});
    EXPECT_DOUBLE_EQ(h.find(Query::id("slot")).frame.size.height, 0) << other;
    EXPECT_TRUE(h.texts().empty()) << other;
  }
}

// The knob figures draw their knobs in order, 6 pt apart, with the catalogue's pointer angles; the pedal-chip
// figures are one plain chip each (dim label, no fill, hairline outline) naming the pedal's controls.
TEST(ManualCatalogue, KnobAndChipFiguresFollowTheirTable) {
  // A case has either angles or a chip label, never both; the empty one tells the loop which kind
  // of figure to expect.
  struct Case {
    std::string id;
    std::vector<double> angles;  // one per knob, in order
    std::string chip;            // the one chip's label; empty for knob figures
  };
  const std::vector<Case> cases{
      {"volume", {-40}, ""},
      {"tone", {15, 0}, ""},
      {"reverb", {-70, 30}, ""},
      {"tremolo", {-40, -135}, ""},
      {"master", {55}, ""},
      {"cp-1", {}, "SUSTAIN \u00b7 LEVEL"},
      {"od-9", {}, "DRIVE \u00b7 TONE \u00b7 LEVEL"},
      {"fz-3", {}, "SUSTAIN \u00b7 TONE \u00b7 LEVEL"},
      {"ch-2", {}, "RATE \u00b7 DEPTH \u00b7 LAG \u00b7 BLEND"},
      {"hs-95", {}, "SOAK \u00b7 STEAM \u00b7 MURK \u00b7 MIX \u00b7 TEMP"},
      {"cv-40", {}, "PACE \u00b7 SWAY \u00b7 MIRAGE \u00b7 BELLS \u00b7 DRONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Harness h(topLeft(ManualSheetView::figure(c.id)), {420, 100});
    RecordingPainter rec = h.record();

    // A pointer is the 1.2 by 6.6 pt bar of a 22 pt knob, turned by its angle.
    std::vector<double> angles;
    for (const auto& op : rec.ofKind(Kind::fill)) {
      // The frame is the bar before it is turned, so its size is the same at every angle, while
      // the turn is in the transform. For a rotation a is the cosine and b the sine, so atan2(b,
      // a) gives the angle with its sign: -135 degrees has both negative and comes back as -135.
      if (std::abs(op.frame.size.width - 1.2) < 0.01 && std::abs(op.frame.size.height - 6.6) < 0.01)
        angles.push_back(std::atan2(op.transform.b, op.transform.a) * 180 / M_PI);
    }
    // The sizes must agree before the lists are read side by side. For a chip figure both are
    // empty, so this also shows that it draws no pointer.
    ASSERT_EQ(angles.size(), c.angles.size());
    for (std::size_t i = 0; i < angles.size(); ++i) EXPECT_NEAR(angles[i], c.angles[i], 0.01) << "knob " << i;
    const std::vector<Found> knobs = h.findAll(Query::id("knob"));
    ASSERT_EQ(knobs.size(), c.angles.size());
    // Only a pair has a gap to measure; the single-knob figures pass this by.
    if (knobs.size() == 2) {
      EXPECT_NEAR(knobs[1].frame.minX() - knobs[0].frame.maxX(), 6, 0.01);
    }

    if (c.chip.empty()) {
      // A knob figure writes no text at all, and the chip checks below don't apply to it.
      EXPECT_TRUE(h.texts().empty());
      continue;
    }
    EXPECT_EQ(h.texts(), std::vector<std::string>{c.chip});
    EXPECT_COLOR(*h.find(Query::text(c.chip)).color(), Palette::inkDim);
    const auto strokes = rec.ofKind(Kind::stroke);
    ASSERT_EQ(strokes.size(), 1u) << "one outline";
    EXPECT_COLOR(*colorOf(strokes[0].paint), Palette::hairline);
    EXPECT_NEAR(strokes[0].frame.size.height, 22, 0.01);
    for (const auto& op : rec.ofKind(Kind::fill)) {
      const auto fill = colorOf(op.paint);
      // The chip does record a fill, but a fully clear one. A gradient would give no colour here
      // and fail.
      EXPECT_TRUE(fill && fill->opacity == 0) << "a plain chip has no fill";
    }
  }
}

TEST(ManualFiguresGallery, EveryFigureAndTheGlyphs) {
  // Four pages of the catalogue, in its order, each figure beside its id in a slot 420 pt wide.
  const auto& ids = ManualSheetView::figuredIds();
  // Nine figures to a page, for as long as a page would have at least one.
  for (std::size_t page = 0; page * 9 < ids.size(); ++page) {
    std::vector<View> rows;
    // The minimum cuts the last page short: with 30 ids, page index 3 would run from 27 to 29.
    for (std::size_t i = page * 9; i < std::min(ids.size(), page * 9 + 9); ++i) {
      // The id column has equal minimum and maximum, so it stays 70 wide whatever the id. With
      // padding of 14 on both sides and the gap of 8, the 526 point window leaves the figure 526 -
      // 28 - 78 = 420.
      rows.push_back(
          HStack({.alignment = VerticalAlignment::top, .spacing = 8},
                 {Text(ids[i])
                      .font(Font::monospaced(9))
                      .foregroundColor(Palette::inkDim)
                      .frame({.minWidth = 70, .maxWidth = 70, .alignment = Alignment::leading()}),
                  ManualSheetView::figure(ids[i]).frame({.maxWidth = kInfinity, .alignment = Alignment::leading()})}));
    }
    Harness h(VStack({.alignment = HorizontalAlignment::leading, .spacing = 14}, rows)
                  .padding(14)
                  .frame({.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::topLeading()})
                  .background(View(Palette::chassis)),
              {526, 480});
    // The index starts at 0, the file names at 1.
    const std::string name = "manual-figures-" + std::to_string(page + 1) + ".png";
    // A page that can't be written is reported by name and the loop goes on to the next.
    EXPECT_EQ(writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/" + name), "") << name;
  }

  // The glyphs on their own, at sizes that show their detail.
  Harness glyphs(VStack({.alignment = HorizontalAlignment::leading, .spacing = 12},
                        {HStack({.spacing = 6},
                                {MiniTile{.designation = "LP-1", .led = Palette::red, .lit = true, .wide = false},
                                 MiniTile{.designation = "OD-9", .led = Palette::accent, .lit = false, .wide = false},
                                 MiniTile{.designation = "DL-1", .led = Palette::accent, .lit = true, .wide = true},
                                 AddTileGlyph{}}),
                         NeckGlyph{},
                         HStack({.spacing = 8}, {ChordChipGlyph{.root = "C", .minor = false, .held = false},
                                                 ChordChipGlyph{.root = "A", .minor = true, .held = false},
                                                 ChordChipGlyph{.root = "G", .minor = false, .held = true},
                                                 ChordChipGlyph{.root = "E", .minor = true, .held = true}})})
                     .padding(14)
                     .frame({.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::topLeading()})
                     .background(View(Palette::chassis)),
                 {360, 240});
  // This page sets side by side what the tests above check one at a time: lit and unlit tiles, a
  // wide one, the add tile, the neck and the four chord chip states.
  EXPECT_EQ(writeGalleryPage(glyphs, std::string(K72_UI_GALLERY_DIR) + "/manual-glyphs.png"), "");
}

}  // namespace
}  // namespace k72

// The manual's rig figures: signal path, top bar, status signs, amp panel, speaker, board and one tile, with
// the stage chip, wordmark block, preset stepper and tape icon they are built from.
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/ManualSheet.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"
#include "src/ui/manual/ManualGlyphs.h"
#include "src/ui/manual/ManualSheetView.h"

#include <array>

namespace k72 {

using namespace ui;

namespace {

// The caption under each of the header figure's columns.
View headerCaption(const std::string& text) { return monoText(text, 6.5, FontWeight::medium, 1, Palette::inkFaint); }

// Takes a symbol name; the preset stepper uses it for both of its arrows so that they match in
// size and colour.
View chevron(const char* name) {
  return Symbol(name).font(Font::system(8, FontWeight::semibold)).foregroundColor(Palette::inkDim);
}

}  // namespace

View ManualSheetView::pathStage(const std::string& label, bool lit) {
  // Unlit stages have no lamp at all, not an empty slot for one.
  View lamp = lit ? Circle().fill(Palette::red).frame(5, 5).shadow(Palette::red.withOpacity(0.7), 3) : View();
  // The fixed 22 pt height keeps lit and unlit stages level although only the lit one holds a
  // lamp. A stage is lit in three places at once: the lamp, the brighter label and the
  // half-strength red outline.
  return HStack({.alignment = VerticalAlignment::center, .spacing = 4},
                {lamp, monoText(label, 8, FontWeight::semibold, 1, lit ? Palette::ink : Palette::inkDim)})
      .padding(Edges::horizontal, 7)
      .frame(std::nullopt, 22)
      .overlay(RoundedRectangle(5).stroke(lit ? Palette::red.withOpacity(0.5) : Palette::hairline, 1));
}

View ManualSheetView::wordmarkBlock() {
  // The word comes as three views to be set side by side in index order. Zero spacing makes them
  // read as one word, and the font is put on the stack so that it reaches all three.
  const std::array<View, 3> pieces = ManualSheet::wordmark(Palette::ink, Palette::accent);
  return VStack({.alignment = HorizontalAlignment::leading, .spacing = 1},
                {HStack({.alignment = VerticalAlignment::center, .spacing = 0}, {pieces[0], pieces[1], pieces[2]})
                     .font(Font::system(14, FontWeight::bold)),
                 monoText("EFFECTS", 5.5, FontWeight::medium, 1.2, Palette::inkDim)});
}

// This returns a bare Group, so the caller has to supply the horizontal stack. Put straight into
// the header's VStack column, the two arrows and the name would be stacked on top of each other.
View ManualSheetView::presetStepper() {
  // The 26 pt height matches the wordmark's frame and the tape icon, which headerFigure() relies
  // on.
  View name = monoText("ZEVUDI ZUV", 8, FontWeight::semibold, 1, Palette::accentSoft)
                  .padding(Edges::horizontal, 8)
                  .frame(std::nullopt, 26)
                  .background(View(Palette::well))
                  .overlay(RoundedRectangle(5).stroke(Palette::hairline, 1))
                  .clipShape(Shape::roundedRectangle(5));
  return Group({chevron("chevron.left"), name, chevron("chevron.right")});
}

View ManualSheetView::tapeIcon() {
  return Symbol("recordingtape")
      .font(Font::system(10, FontWeight::semibold))
      .foregroundColor(Palette::inkDim)
      .frame(26, 26)
      .overlay(RoundedRectangle(5).stroke(Palette::hairline, 1));
}

View ManualSheetView::pathFigure() {
  // A small builder, since the same arrow is needed between each pair of neighbouring stages: five
  // stages take four arrows.
  const auto arrow = [] { return monoText("\u2192", 8, FontWeight::medium, 0, Palette::inkFaint); };
  return Group({pathStage("GUITAR", false), arrow(), pathStage("BOARD", false), arrow(), pathStage("AMP", false),
                arrow(), pathStage("SPKR", false), arrow(), pathStage("TAPE", true), Spacer(0)});
}

View ManualSheetView::headerFigure() {
  // All three columns share these options. Each has a 26 pt high item, then a 4 pt gap, then its
  // caption, and figure() aligns the columns at the top, so the captions all start 30 pt down. A
  // different height in one column would break that line.
  const VStackOptions column{.alignment = HorizontalAlignment::center, .spacing = 4};
  return Group({VStack(column, {wordmarkBlock().frame(std::nullopt, 26), headerCaption("THE MANUAL")}),
                VStack(column, {HStack({.alignment = VerticalAlignment::center, .spacing = 4}, {presetStepper()}),
                                headerCaption("THE RIG")}),
                VStack(column, {tapeIcon(), headerCaption("THE DECK")}), Spacer(0)});
}

// The first and fourth captions name the colour of their own dot, so dot and words have to be
// changed together. figure() stacks the five rows 4 pt apart from the leading edge.
View ManualSheetView::rearPanelFigure() {
  return Group({legendRow(Palette::signalGreen, "GREEN BAR = SIGNAL ARRIVING AT THE JACK."),
                legendRow(Palette::accent, "LIT 1 \u00b7 2 = WHICH INTERFACE JACKS THE AMP HEARS."),
                legendRow(Palette::inkDim, "MIC OFF \u00b7 TAP TO ARM \u2014 THE ONE DELIBERATE SWITCH."),
                legendRow(Palette::red, "RED WORDS = GUARDED, LIVE, OR DROPPING. READ THEM."),
                legendRow(Palette::inkFaint, "12 MS \u2014 THE ROUND TRIP, JACK TO EAR.")});
}

View ManualSheetView::panelFigure() {
  // Top alignment hangs the jewel from the upper edge of its row, where its 4 pt padding sets it
  // level with the knobs instead of the middle of knob and caption.
  const HStackOptions row{.alignment = VerticalAlignment::top, .spacing = 0};
  // The lower row's empty slot under the jewel keeps its four cells exactly under the upper four.
  return Group({HStack(row, {knobCell("VOLUME", -40), knobCell("TREBLE", 15), knobCell("BASS", 0),
                             knobCell("MASTER", 55), JewelGlyph{}.frame(26, std::nullopt).padding(Edges::top, 4)}),
                HStack(row, {knobCell("REVERB", -70), knobCell("DWELL", -25), knobCell("SPEED", -40),
                             knobCell("INTENSITY", -135), View(Color::clear()).frame(26, 0)})});
}

// The marked chip stands out by its accent text and outline alone; neither chip is filled.
View ManualSheetView::speakerFigure() {
  return Group({figureChip("SPKR \u00b7 4\u00d712 PAIR", ManualChipStyle::marked),
                figureChip("SPKR \u00b7 1\u00d712", ManualChipStyle::plain)});
}

// The three plain tiles and the add tile all stretch, so they share the row equally after three 5
// pt gaps: at 335 pt each is (335 - 15) / 4 = 80 wide. OD-9 is unlit and so looks dim in spite of
// its accent LED colour. figure() puts the signal caption above, at the trailing edge.
View ManualSheetView::velcroFigure() {
  return Group(
      {monoText("SIGNAL \u2192", 7, FontWeight::medium, 1.5, Palette::inkFaint),
       HStack({.alignment = VerticalAlignment::center, .spacing = 5},
              {MiniTile{.designation = "LP-1", .led = Palette::red, .lit = true, .wide = false},
               MiniTile{.designation = "CP-1", .led = Palette::accent, .lit = true, .wide = false},
               MiniTile{.designation = "OD-9", .led = Palette::accent, .lit = false, .wide = false}, AddTileGlyph{}})});
}

// The wide tile stops at 84 pt, which leaves the rest of the row to the legend. The first legend
// dot has the same accent as the tile's lit lamp.
View ManualSheetView::tileFigure() {
  return Group({MiniTile{.designation = "DL-1", .led = Palette::accent, .lit = true, .wide = true},
                VStack({.alignment = HorizontalAlignment::leading, .spacing = 5},
                       {legendRow(Palette::accent, "LED \u2014 BLONDE = ENGAGED."),
                        legendRow(Palette::ink, "UPPER BODY \u2014 TAP TO SELECT, HOLD TO DRAG."),
                        legendRow(Palette::inkDim, "BELOW THE HAIRLINE \u2014 THE STOMP.")}),
                Spacer(0)});
}

}  // namespace k72

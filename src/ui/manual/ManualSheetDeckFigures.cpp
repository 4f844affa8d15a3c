// The manual's plate, deck, spectrum and plug-in figures and the blocks they are built from. Each figure gives
// its items only; the catalogue sets them in their row.
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/manual/ManualDeckGlyphs.h"
#include "src/ui/manual/ManualGlyphs.h"
#include "src/ui/manual/ManualSheetView.h"

namespace k72 {

using namespace ui;

// The unbounded maximum width lets cells in one row share it equally. A caption too long for its
// cell shrinks to as little as 0.7 of its size, 4.55 pt, rather than wrap.
View ManualSheetView::knobCell(const std::string& label, double angle) {
  return VStack({.alignment = HorizontalAlignment::center, .spacing = 3},
                {KnobGlyph{22, angle}, Text(label)
                                           .font(Font::monospaced(6.5, FontWeight::medium))
                                           .tracking(0.8)
                                           .foregroundColor(Palette::inkDim)
                                           .lineLimit(1)
                                           .minimumScaleFactor(0.7)})
      .frame({.maxWidth = kInfinity});
}

// The outer 44 pt frames hold the two knob cells to a fixed width, which would otherwise stretch
// across the row. The spacer takes up what is left and keeps everything at the leading edge.
View ManualSheetView::plateFigure() {
  return Group({LeverGlyph{}, knobCell("VOL", 80).frame(44, std::nullopt).id("plate-vol"),
                knobCell("TONE", 25).frame(44, std::nullopt).id("plate-tone"), Spacer(0)});
}

// The key's id is built from its label, as in "key-REC", so labels must stay distinct within the
// deck and rewording one also changes its id.
View ManualSheetView::deckKey(const std::string& symbol, Color tint, const std::string& label) {
  return VStack(
      {.alignment = HorizontalAlignment::center, .spacing = 3},
      {Symbol(symbol)
           .font(Font::system(10, FontWeight::semibold))
           .foregroundColor(tint)
           .frame(26, 22)
           .overlay(RoundedRectangle(5).stroke(Palette::hairline, 1))
           .id("key-" + label),
       Text(label).font(Font::monospaced(6, FontWeight::medium)).tracking(0.5).foregroundColor(Palette::inkFaint)});
}

// Items come back in a Group so that figure() can space them as direct children of its row. Only
// REC and TAKES carry a colour of their own; the other keys share the dim ink.
View ManualSheetView::deckFigure() {
  // The red record key gets the short word a tape machine prints under it.
  return Group({deckKey("record.circle", Palette::red, "REC"), deckKey("forward.end.fill", Palette::inkDim, "LIVE"),
                deckKey("play.fill", Palette::inkDim, "PLAY"), deckKey("repeat", Palette::inkDim, "LOOP"),
                deckKey("largecircle.fill.circle", Palette::inkDim, "SESSION"),
                deckKey("tray.and.arrow.down.fill", Palette::accentSoft, "TAKES"),
                deckKey("shippingbox.fill", Palette::inkDim, "CRATE"),
                deckKey("books.vertical.fill", Palette::inkDim, "SHELF"), Spacer(0)});
}

View ManualSheetView::readout(const std::string& name, const std::string& value) {
  return HStack(
      {.alignment = VerticalAlignment::center, .spacing = 5},
      {Text(name).font(Font::monospaced(7, FontWeight::medium)).tracking(1.5).foregroundColor(Palette::inkFaint),
       Text(value).font(Font::monospaced(9, FontWeight::semibold)).tracking(1).foregroundColor(Palette::accentSoft)});
}

// Both values are fixed text; nothing here is measured.
View ManualSheetView::spectrumFigure() {
  return Group({readout("PEAK", "196 HZ"), readout("OUT", "-14 DB"), Spacer(0)});
}

View ManualSheetView::pluginsFigure() {
  return Group({figureChip("K-72 EFFECTS", ManualChipStyle::plain), figureChip("K-72 GUITAR", ManualChipStyle::marked),
                figureChip("K-72 BASS", ManualChipStyle::marked)});
}

// The arguments go by position as bars, inBar, outBar. Both ends count as kept, so 10 to 24 gives
// 15 bright bars out of 36.
View ManualSheetView::deckWave() { return DeckWaveGlyph{36, 10, 24}; }

View ManualSheetView::takeRow() { return TakeRowGlyph{}; }

}  // namespace k72

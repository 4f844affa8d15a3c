// The manual's pedal and guitar figures: delay, reverb, themed pedals, quartz week, instrument, folds, neck,
// chords and MIDI, with the legend row and the quartz day they are built from.
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"
#include "src/ui/manual/ManualGlyphs.h"
#include "src/ui/manual/ManualSheetView.h"

namespace k72 {

using namespace ui;

namespace {

// Shared by the delay and reverb figures, so that the value after their chips looks the same in
// both.
View readoutText(const std::string& text) { return monoText(text, 9, FontWeight::medium, 1, Palette::accentSoft); }

}  // namespace

// The dot is centred against the whole caption, so beside one that wraps to two lines it sits
// level with their middle, not with the first line.
View ManualSheetView::legendRow(Color dot, const std::string& caption) {
  // The caption wraps within the row's width and always shows every line it needs.
  return HStack({.alignment = VerticalAlignment::center, .spacing = 6},
                {Circle().fill(dot).frame(6, 6),
                 monoText(caption, 8, FontWeight::medium, 0.8, Palette::inkDim).fixedSize(false, true)});
}

View ManualSheetView::quartzDay(bool lit, const std::string& day) {
  View disc = Circle()
                  .fill(lit ? Palette::accent : Palette::well)
                  .frame(9, 9)
                  .overlay(Circle().stroke(lit ? Palette::accent : Palette::hairline, 1));
  // The glow is added only to a lit disc; an unlit one stays a flat well with a hairline outline.
  if (lit) disc = disc.shadow(Palette::accent.withOpacity(0.6), 3);
  return VStack({.alignment = HorizontalAlignment::center, .spacing = 3},
                {disc, monoText(day, 6, FontWeight::semibold, 0.5, lit ? Palette::inkDim : Palette::inkFaint)});
}

// One chip alone is lit, to show a single division chosen. The time beside it is fixed text and is
// not worked out from that chip, so a change to one has to be carried to the other by hand.
View ManualSheetView::delayFigure() {
  return Group({figureChip("TAP", ManualChipStyle::plain), figureChip("1/4", ManualChipStyle::plain),
                figureChip("1/8\u00b7", ManualChipStyle::lit), figureChip("1/8", ManualChipStyle::plain),
                figureChip("1/8T", ManualChipStyle::plain), readoutText("422 MS"), Spacer(0)});
}

// Built like the delay figure: one lit choice among plain ones, then a fixed value, with the
// spacer last to hold them at the leading edge.
View ManualSheetView::reverbFigure() {
  return Group({figureChip("ROOM", ManualChipStyle::plain), figureChip("PLATE", ManualChipStyle::lit),
                figureChip("HALL", ManualChipStyle::plain), readoutText("2.2 S"), Spacer(0)});
}

View ManualSheetView::themedPedalsFigure() {
  return Group({figureChip("QZ-69", ManualChipStyle::marked), figureChip("HS-95", ManualChipStyle::marked),
                figureChip("CV-40", ManualChipStyle::marked), Spacer(0)});
}

View ManualSheetView::quartzWeekFigure() {
  // Each entry pairs a day's label with its lit state, in the order drawn. Sunday, Tuesday,
  // Wednesday and Friday are lit, so the row shows both looks of quartzDay().
  static constexpr std::pair<const char*, bool> week[] = {{"SU", true},  {"MO", false}, {"TU", true}, {"WE", true},
                                                          {"TH", false}, {"FR", true},  {"SA", false}};
  std::vector<View> days;
  for (const auto& [day, lit] : week) days.push_back(quartzDay(lit, day));
  // The spacer has to follow the seven days; placed earlier it would push the days after it to the
  // trailing edge.
  days.push_back(Spacer(0));
  return Group(std::move(days));
}

// There is no trailing spacer here, so the row is just as wide as its two chips and the gap
// between them.
View ManualSheetView::instrumentFigure() {
  return Group({figureChip("GUITAR", ManualChipStyle::plain), figureChip("BASS", ManualChipStyle::marked)});
}

View ManualSheetView::foldsFigure() {
  // The first two titles end in two spaces and a chevron, as the fold bars show them.
  return Group({figureChip("THE HEAD  \u203a", ManualChipStyle::plain),
                figureChip("G-6 \u00b7 GUITAR  \u203a", ManualChipStyle::plain),
                figureChip("CHORDS", ManualChipStyle::lit), figureChip("PLATE", ManualChipStyle::plain)});
}

// figure() sets this line under the neck drawing, at its leading edge.
View ManualSheetView::neckCaption() {
  return monoText("TAP \u2014 PICK \u00b7 DRAG \u2014 SLIDE \u00b7 PUSH \u2014 BEND", 7, FontWeight::medium, 1.5,
                  Palette::inkFaint);
}

// The first dot uses accentSoft, the same colour that fills a held chord chip, so the legend
// points at the chip beside it. If the held fill changes in ChordChipGlyph, change this dot too.
View ManualSheetView::chordLegend() {
  return VStack({.alignment = HorizontalAlignment::leading, .spacing = 5},
                {legendRow(Palette::accentSoft, "HELD \u2014 THE NECK STRUMS THE CHORD."),
                 legendRow(Palette::inkFaint, "LOW / MID / HIGH THIRD = THE VOICING.")});
}

// The minor chip is left unheld on purpose of contrast: held wins over minor in the chip's
// colours, so a held one would look like its neighbour apart from the "m".
View ManualSheetView::chordsFigure() {
  return Group({ChordChipGlyph{.root = "C", .minor = false, .held = true},
                ChordChipGlyph{.root = "C", .minor = true, .held = false}, chordLegend(), Spacer(0)});
}

// The lamp is drawn lit with its glow at all times, to go with the fixed words after it.
View ManualSheetView::midiFigure() {
  View lamp = Circle().fill(Palette::signalGreen).frame(6, 6).shadow(Palette::signalGreen.withOpacity(0.7), 3);
  return Group({lamp, monoText("MIDI", 7, FontWeight::semibold, 1.5, Palette::ink),
                monoText("\u2014 A KEY IS DOWN.", 7, FontWeight::medium, 1.5, Palette::inkFaint), Spacer(0)});
}

}  // namespace k72

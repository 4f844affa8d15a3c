// The manual sheet and its figure catalogue.
#include "src/ui/manual/ManualSheetView.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/controller/RigController.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/manual/ManualGlyphs.h"
#include "src/ui/manual/VantorManualPages.h"

namespace k72 {

using namespace ui;

// Each id here has a branch in figure(), and the two lists must be kept in step: an id without a
// branch would be reported as figured but draw an empty view, and a branch without an id would be
// left out of figured().
const std::vector<std::string>& ManualSheetView::figuredIds() {
  static const std::vector<std::string> ids{
      "path",   "header",  "rear-panel",  "panel", "volume", "tone",     "reverb", "tremolo", "master",
      "jewel",  "speaker", "velcro",      "tile",  "cp-1",   "od-9",     "fz-3",   "ch-2",    "dl-1",
      "rv-1",   "lp-1",    "experiments", "qz-69", "hs-95",  "cv-40",    "bass",   "folds",   "neck",
      "chords", "plate",   "midi",        "deck",  "takes",  "spectrum", "plugins"};
  return ids;
}

// Built once, on the first call, from the list above. Both iterators come from the same static
// vector because figuredIds() returns a reference; returned by value, they would belong to two
// different copies.
const std::set<std::string>& ManualSheetView::figured() {
  static const std::set<std::string> set(figuredIds().begin(), figuredIds().end());
  return set;
}

// The values go by position: accent, accentSoft, onAccent.
VantorManualInk ManualSheetView::ink() { return {Palette::accent, Palette::accentSoft, Color::rgb255(23, 24, 26)}; }

// Needs a live controller; the handler in body() checks for one before calling.
void ManualSheetView::close(RigController& ctl) { ctl.showManual.set(false); }

namespace {

View knobs(std::initializer_list<double> angles) {
  std::vector<View> row;
  for (double a : angles) row.push_back(KnobGlyph{22, a});
  // A single knob is returned bare, with no stack around it.
  if (row.size() == 1) return row[0];
  return HStack({.alignment = VerticalAlignment::center, .spacing = 6}, row);
}

View row(VerticalAlignment alignment, double spacing, std::vector<View> content) {
  return HStack({.alignment = alignment, .spacing = spacing}, std::move(content));
}
// Wraps one view, usually a figure's Group, for the centred case. The spacing then falls between
// the items inside the Group.
View row(double spacing, View content) { return row(VerticalAlignment::center, spacing, {std::move(content)}); }

View column(HorizontalAlignment alignment, double spacing, std::vector<View> content) {
  return VStack({.alignment = alignment, .spacing = spacing}, std::move(content));
}

}  // namespace

// Ids are matched exactly (case and spaces count), in catalogue order; any other id has no figure.
View ManualSheetView::figure(const std::string& id) {
  if (id == "path") return row(4, pathFigure());
  if (id == "header") return row(VerticalAlignment::top, 10, {headerFigure()});
  if (id == "rear-panel") return column(HorizontalAlignment::leading, 4, {rearPanelFigure()});
  if (id == "panel") return column(HorizontalAlignment::center, 8, {panelFigure()});
  // The volume, tone, tremolo and master angles repeat those of the matching knobs in
  // panelFigure(): -40, then 15 and 0, then -40 and -135, then 55. Change both places together or
  // the close-ups will disagree with the panel.
  if (id == "volume") return knobs({-40});
  if (id == "tone") return knobs({15, 0});
  if (id == "reverb") return knobs({-70, 30});
  if (id == "tremolo") return knobs({-40, -135});
  if (id == "master") return knobs({55});
  if (id == "jewel") return JewelGlyph{};
  if (id == "speaker") return row(6, speakerFigure());
  if (id == "velcro") return column(HorizontalAlignment::trailing, 4, {velcroFigure()});
  if (id == "tile") return row(14, tileFigure());
  if (id == "cp-1") return figureChip("SUSTAIN \u00b7 LEVEL");
  if (id == "od-9") return figureChip("DRIVE \u00b7 TONE \u00b7 LEVEL");
  if (id == "fz-3") return figureChip("SUSTAIN \u00b7 TONE \u00b7 LEVEL");
  if (id == "ch-2") return figureChip("RATE \u00b7 DEPTH \u00b7 LAG \u00b7 BLEND");
  if (id == "dl-1") return row(5, delayFigure());
  if (id == "rv-1") return row(5, reverbFigure());
  if (id == "lp-1") return LoopWaveGlyph{};
  if (id == "experiments") return row(5, themedPedalsFigure());
  if (id == "qz-69") return row(5, quartzWeekFigure());
  if (id == "hs-95") return figureChip("SOAK \u00b7 STEAM \u00b7 MURK \u00b7 MIX \u00b7 TEMP");
  if (id == "cv-40") return figureChip("PACE \u00b7 SWAY \u00b7 MIRAGE \u00b7 BELLS \u00b7 DRONE");
  if (id == "bass") return row(6, instrumentFigure());
  if (id == "folds") return row(6, foldsFigure());
  if (id == "neck") return column(HorizontalAlignment::leading, 6, {NeckGlyph{}, neckCaption()});
  if (id == "chords") return row(14, chordsFigure());
  if (id == "plate") return row(18, plateFigure());
  if (id == "midi") return row(6, midiFigure());
  // The keys get a row of their own inside the column; without it the Group's items would be
  // stacked vertically under the wave.
  if (id == "deck") return column(HorizontalAlignment::center, 8, {deckWave(), row(8, deckFigure())});
  if (id == "takes") return takeRow();
  if (id == "spectrum") return row(12, spectrumFigure());
  if (id == "plugins") return row(6, pluginsFigure());
  // An unknown id yields an empty view, so a caller need not check figured() first.
  return View();
}

View ManualSheetView::body(Scope& scope) const {
  // The pages read nothing from the controller, so the manual also shows without one; its close key then
  // does nothing.
  std::shared_ptr<RigController> ctl = scope.environmentObjectPointer<RigController>();
  // The set of figured ids and the figure lookup are handed over together, so the pages get both
  // from the same catalogue. The front slot is given an empty view.
  return VantorManualPages{.plate = plate,
                           .ink = ink(),
                           .hint = hint,
                           .figured = figured(),
                           .close =
                               [ctl] {
                                 // The handler holds its own shared pointer, so the controller
                                 // lives at least as long as the handler does.
                                 if (ctl) close(*ctl);
                               },
                           .front = [](std::function<void(const std::string&)>) { return View(); },
                           .figure = [](const std::string& id) { return figure(id); }};
}

}  // namespace k72

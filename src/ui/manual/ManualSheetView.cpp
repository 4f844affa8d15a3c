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

const std::vector<std::string>& ManualSheetView::figuredIds() {
  static const std::vector<std::string> ids{
      "path",   "header",  "rear-panel",  "panel", "volume", "tone",     "reverb", "tremolo", "master",
      "jewel",  "speaker", "velcro",      "tile",  "cp-1",   "od-9",     "fz-3",   "ch-2",    "dl-1",
      "rv-1",   "lp-1",    "experiments", "qz-69", "hs-95",  "cv-40",    "bass",   "folds",   "neck",
      "chords", "plate",   "midi",        "deck",  "takes",  "spectrum", "plugins"};
  return ids;
}

const std::set<std::string>& ManualSheetView::figured() {
  static const std::set<std::string> set(figuredIds().begin(), figuredIds().end());
  return set;
}

VantorManualInk ManualSheetView::ink() { return {Palette::accent, Palette::accentSoft, Color::rgb255(23, 24, 26)}; }

void ManualSheetView::close(RigController& ctl) { ctl.showManual.set(false); }

namespace {

View knobs(std::initializer_list<double> angles) {
  std::vector<View> row;
  for (double a : angles) row.push_back(KnobGlyph{22, a});
  if (row.size() == 1) return row[0];
  return HStack({.alignment = VerticalAlignment::center, .spacing = 6}, row);
}

View speaker() {
  return HStack({.alignment = VerticalAlignment::center, .spacing = 6},
                {figureChip("SPKR · 4\u00d712 PAIR", ManualChipStyle::marked),
                 figureChip("SPKR · 1\u00d712", ManualChipStyle::plain)});
}

}  // namespace

View ManualSheetView::figure(const std::string& id) {
  if (id == "volume") return knobs({-40});
  if (id == "tone") return knobs({15, 0});
  if (id == "reverb") return knobs({-70, 30});
  if (id == "tremolo") return knobs({-40, -135});
  if (id == "master") return knobs({55});
  if (id == "jewel") return JewelGlyph{};
  if (id == "speaker") return speaker();
  if (id == "lp-1") return LoopWaveGlyph{};
  if (id == "cp-1") return figureChip("SUSTAIN · LEVEL");
  if (id == "od-9") return figureChip("DRIVE · TONE · LEVEL");
  if (id == "fz-3") return figureChip("SUSTAIN · TONE · LEVEL");
  if (id == "ch-2") return figureChip("RATE · DEPTH · LAG · BLEND");
  if (id == "hs-95") return figureChip("SOAK · STEAM · MURK · MIX · TEMP");
  if (id == "cv-40") return figureChip("PACE · SWAY · MIRAGE · BELLS · DRONE");
  return View();
}

View ManualSheetView::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.environmentObjectPointer<RigController>();
  return VantorManualPages{.plate = plate,
                           .ink = ink(),
                           .hint = hint,
                           .figured = figured(),
                           .close =
                               [ctl] {
                                 if (ctl) close(*ctl);
                               },
                           .front = [](std::function<void(const std::string&)>) { return View(); },
                           .figure = [](const std::string& id) { return figure(id); }};
}

}  // namespace k72

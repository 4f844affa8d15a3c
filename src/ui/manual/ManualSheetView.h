// The manual sheet over the main screen: the pages set up for K-72 (plate, ink, search hint, figured entries
// and their figures) and a close that lowers the controller's manual flag.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Modifiable.h"
#include "platform/ui/Sheet.h"
#include "src/ui/manual/ManualPalette.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace k72 {

class RigController;

struct ManualSheetView {
  static constexpr const char* plate = "K-72";
  static constexpr const char* hint = "SPKR, REVERB, CHORDS";

  ui::View body(ui::Scope& scope) const;

  // The ids of the entries with a figure, in catalogue order; made once.
  static const std::vector<std::string>& figuredIds();
  static const std::set<std::string>& figured();
  // The figure of an entry; an empty view for an id without one. Reads no state.
  static ui::View figure(const std::string& id);
  // The accents the pages draw with.
  static VantorManualInk ink();
  // How the sheet is presented: one detent at 0.97 of the height, with the drag indicator.
  static ui::SheetOptions presentation() { return {{ui::Detent::fraction(0.97)}, true}; }
  // Lowers the controller's manual flag (and nothing else).
  static void close(RigController& ctl);

  // The figures' shared blocks: a dot beside a caption that wraps to its full height; one day of the quartz week.
  static ui::View legendRow(ui::Color dot, const std::string& caption);
  static ui::View quartzDay(bool lit, const std::string& day);

  // The pedal and guitar figures (ManualSheetPedalFigures.cpp). Each gives the items the catalogue sets in its
  // row; a figure that ends in a spacer keeps its items at the leading edge.
  static ui::View delayFigure();
  static ui::View reverbFigure();
  static ui::View themedPedalsFigure();
  static ui::View quartzWeekFigure();
  static ui::View instrumentFigure();
  static ui::View foldsFigure();
  static ui::View neckCaption();
  static ui::View chordLegend();
  static ui::View chordsFigure();
  static ui::View midiFigure();

  // The rig figures and their pieces (ManualSheetRigFigures.cpp), again as the items of the catalogue's row or
  // column.
  static ui::View pathStage(const std::string& label, bool lit);
  static ui::View wordmarkBlock();
  static ui::View presetStepper();
  static ui::View tapeIcon();
  static ui::View pathFigure();
  static ui::View headerFigure();
  static ui::View rearPanelFigure();
  static ui::View panelFigure();
  static ui::View speakerFigure();
  static ui::View velcroFigure();
  static ui::View tileFigure();

  // The plate, deck, spectrum and plug-in figures and their building blocks (ManualSheetDeckFigures.cpp).
  static ui::View plateFigure();
  static ui::View deckFigure();
  static ui::View spectrumFigure();
  static ui::View pluginsFigure();
  static ui::View deckKey(const std::string& symbol, ui::Color tint, const std::string& label);
  static ui::View readout(const std::string& name, const std::string& value);
  // A labelled knob: the knob over its label, as wide as it is offered.
  static ui::View knobCell(const std::string& label, double angle);
  // The deck figure's wave strip (36 bars, IN at bar 10, OUT at bar 24) and the sample take row.
  static ui::View deckWave();
  static ui::View takeRow();

  UI_MODIFIERS
};

}  // namespace k72

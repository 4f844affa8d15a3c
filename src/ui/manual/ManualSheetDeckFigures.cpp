// The manual's plate, deck, spectrum and plug-in figures and the blocks they are built from.
#include "platform/ui/Primitives.h"
#include "src/ui/manual/ManualSheetView.h"

namespace k72 {

using namespace ui;

View ManualSheetView::plateFigure() { return View(); }
View ManualSheetView::deckFigure() { return View(); }
View ManualSheetView::spectrumFigure() { return View(); }
View ManualSheetView::pluginsFigure() { return View(); }
View ManualSheetView::deckKey(const std::string&, Color, const std::string&) { return View(); }
View ManualSheetView::readout(const std::string&, const std::string&) { return View(); }
View ManualSheetView::knobCell(const std::string&, double) { return View(); }
View ManualSheetView::deckWave() { return View(); }
View ManualSheetView::takeRow() { return View(); }

}  // namespace k72

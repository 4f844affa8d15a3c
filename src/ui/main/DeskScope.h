// The spectrum scope in the amp head's desk: a header with the title and the PEAK and OUT readouts over a
// canvas of the dB grid, 48 bars with peak markers and the frequency scale, analysed up to 30 times a second.
#pragma once

#include "platform/ui/Modifiable.h"
#include "src/ui/main/ScopeMemory.h"

#include <memory>
#include <span>
#include <string>

namespace ui {
class GraphicsContext;
}

namespace k72 {

struct DeskScope {
  // The analysis to show; none: the scope keeps a fresh one of its own for as long as it stays on screen.
  std::shared_ptr<ScopeMemory> memory{};

  // "%.2f K" of kHz from 1000 Hz up, "%.0f HZ" below.
  static std::string frequencyLabel(double hz);
  // The PEAK readout's value: the frequency label, or "—" while there is none.
  static std::string peakText(float peakHz);
  // The OUT readout's value, "%.0f DB" above −60 dB, else "QUIET"; lit above −0.5 dB.
  static std::string outText(float outDB);
  static bool outLit(float outDB) { return outDB > -0.5f; }
  // Draws the grid, the bars with their peak markers and the frequency scale into the canvas.
  static void drawSpectrum(const ui::GraphicsContext& gc, std::span<const float, ScopeMemory::kBands> bars,
                           std::span<const float, ScopeMemory::kBands> peaks);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

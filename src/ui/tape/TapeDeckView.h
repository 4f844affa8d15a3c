// The tape deck: header, keep keys and message line, the part line, the tape strip with its handles, the
// transport, part and tape keys, the print-to-shelf toggle and the host's view under it, redrawn every 0.1 s.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Modifiable.h"
#include "src/ui/tape/TapeDeckModel.h"
#include "src/ui/tape/TapeTheme.h"

namespace k72 {

struct TapeDeckView {
  static constexpr double kRefresh = 0.1;
  static constexpr const char* printsToShelfKey = "vantor.tape.printsFileToShelf";

  std::shared_ptr<TapeDeckModel> deck;  // made by the host and kept for the deck's life
  TapeTheme theme;
  std::string subtitle;
  std::function<ui::View()> extra;

  // The strip's peak bins for a strip `width` wide: one per two points, at least 60.
  static int peakBins(double width);
  // The part bar's width between the handles.
  static double partBarWidth(double xIn, double xOut);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

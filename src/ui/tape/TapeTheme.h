// The tape deck's colours and its monospaced font maker: the deck draws with nothing else.
#pragma once

#include <functional>

#include "platform/ui/Color.h"
#include "platform/ui/TextMeasurer.h"

namespace k72 {

struct TapeTheme {
  ui::Color accent, accentSoft, red, ink, inkDim, inkFaint, panel, well, hairline, chassis;
  std::function<ui::Font(double size, ui::FontWeight weight)> mono;

  // The faceplate's palette, with the system font's monospaced design.
  static TapeTheme faceplate();
};

}  // namespace k72

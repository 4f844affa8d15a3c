// The manual's own colour and the three accent colours its host hands down.
#pragma once

#include "platform/ui/Color.h"

namespace k72 {

// The one colour of the manual's own; every other it draws with is the faceplate's (Palette).
struct ManualPalette {
  static constexpr ui::Color inkSoft{164 / 255.0, 169 / 255.0, 177 / 255.0, 1};
};

// The accents: titles and rules (accent), search-hit backgrounds and links (accentSoft), hit text (onAccent).
struct VantorManualInk {
  ui::Color accent;
  ui::Color accentSoft;
  ui::Color onAccent;
};

}  // namespace k72

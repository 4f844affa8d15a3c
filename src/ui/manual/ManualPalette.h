// The manual's own colours and the three accent colours its host hands down.
#pragma once

#include "platform/ui/Color.h"

namespace k72 {

// Eight opaque sRGB colours; all but inkSoft repeat the faceplate's values.
struct ManualPalette {
  static constexpr ui::Color chassis{19 / 255.0, 20 / 255.0, 23 / 255.0, 1};
  static constexpr ui::Color panel{30 / 255.0, 33 / 255.0, 38 / 255.0, 1};
  static constexpr ui::Color well{10 / 255.0, 11 / 255.0, 13 / 255.0, 1};
  static constexpr ui::Color hairline{51 / 255.0, 55 / 255.0, 62 / 255.0, 1};
  static constexpr ui::Color ink{233 / 255.0, 230 / 255.0, 223 / 255.0, 1};
  static constexpr ui::Color inkDim{138 / 255.0, 143 / 255.0, 151 / 255.0, 1};
  static constexpr ui::Color inkFaint{86 / 255.0, 91 / 255.0, 99 / 255.0, 1};
  static constexpr ui::Color inkSoft{164 / 255.0, 169 / 255.0, 177 / 255.0, 1};

  // An opaque colour from three fractions.
  static constexpr ui::Color color(double red, double green, double blue) { return {red, green, blue, 1}; }
};

// The accents: titles and rules (accent), search-hit backgrounds and links (accentSoft), hit text (onAccent).
struct VantorManualInk {
  ui::Color accent;
  ui::Color accentSoft;
  ui::Color onAccent;
};

}  // namespace k72

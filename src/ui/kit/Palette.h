// The faceplate palette: eighteen fixed sRGB colours every screen draws with, and colour components for mixing.
#pragma once

#include "platform/ui/Color.h"

#include <array>

namespace k72 {

// Each colour's components are exactly the integers below divided by 255, at full opacity. They are
// constants: made before first use and shared by every thread.
struct Palette {
  static constexpr ui::Color chassis{19 / 255.0, 20 / 255.0, 23 / 255.0, 1};
  static constexpr ui::Color chassisGlow{27 / 255.0, 29 / 255.0, 33 / 255.0, 1};
  static constexpr ui::Color panel{30 / 255.0, 33 / 255.0, 38 / 255.0, 1};
  static constexpr ui::Color well{10 / 255.0, 11 / 255.0, 13 / 255.0, 1};
  static constexpr ui::Color hairline{51 / 255.0, 55 / 255.0, 62 / 255.0, 1};
  static constexpr ui::Color ink{233 / 255.0, 230 / 255.0, 223 / 255.0, 1};
  static constexpr ui::Color inkDim{138 / 255.0, 143 / 255.0, 151 / 255.0, 1};
  static constexpr ui::Color inkFaint{86 / 255.0, 91 / 255.0, 99 / 255.0, 1};
  static constexpr ui::Color accent{217 / 255.0, 196 / 255.0, 154 / 255.0, 1};
  static constexpr ui::Color accentSoft{227 / 255.0, 212 / 255.0, 180 / 255.0, 1};
  static constexpr ui::Color accentDeep{138 / 255.0, 122 / 255.0, 87 / 255.0, 1};
  static constexpr ui::Color onAccent{23 / 255.0, 24 / 255.0, 26 / 255.0, 1};
  static constexpr ui::Color signalGreen{92 / 255.0, 204 / 255.0, 120 / 255.0, 1};
  static constexpr ui::Color red{255 / 255.0, 69 / 255.0, 58 / 255.0, 1};
  static constexpr ui::Color metalLight{83 / 255.0, 87 / 255.0, 95 / 255.0, 1};
  static constexpr ui::Color metalMid{43 / 255.0, 45 / 255.0, 50 / 255.0, 1};
  static constexpr ui::Color metalDark{30 / 255.0, 32 / 255.0, 35 / 255.0, 1};
  static constexpr ui::Color metalDeep{10 / 255.0, 10 / 255.0, 11 / 255.0, 1};
};

// A colour's red, green and blue (its opacity dropped); 0, 0, 0 for a colour that has no RGB form (one with a
// component that is not a finite number).
std::array<double, 3> rgbComponents(const ui::Color& color);

}  // namespace k72

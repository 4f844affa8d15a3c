// The themed pedals' colour tables, as 0-255 sRGB triples.
#include "src/ui/faces/FacePalette.h"

namespace k72 {

namespace {

// Fixed colours are looked up by pedal kind and returned as opaque values, each 0-255 channel
// divided by 255.0. The plate lookup and the accent lookup list the same six kinds, so a kind has
// both or neither. The rest fall to the default branch and get an empty optional, which a caller
// must test before use.
constexpr ui::Color rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

}  // namespace

std::optional<std::array<ui::Color, 3>> facePalette(PedalKind kind) {
  using Colors = std::array<ui::Color, 3>;
  // A newly themed kind needs a case here and in `faceAccent`; with only one of them it would get
  // a plate without an accent.
  switch (kind) {
    case PedalKind::quartz:
      return Colors{rgb(88, 93, 102), rgb(57, 61, 68), rgb(38, 41, 46)};
    case PedalKind::springs:
      return Colors{rgb(60, 90, 78), rgb(38, 59, 50), rgb(22, 36, 32)};
    case PedalKind::caravan:
      return Colors{rgb(110, 84, 48), rgb(74, 56, 32), rgb(44, 33, 18)};
    case PedalKind::lighthouse:
      return Colors{rgb(46, 58, 76), rgb(31, 40, 54), rgb(19, 26, 36)};
    case PedalKind::hourglass:
      return Colors{rgb(92, 74, 46), rgb(62, 50, 31), rgb(36, 29, 18)};
    case PedalKind::wireless:
      return Colors{rgb(74, 50, 38), rgb(51, 34, 26), rgb(30, 20, 15)};
    default:
      return std::nullopt;
  }
}

std::optional<ui::Color> faceAccent(PedalKind kind) {
  switch (kind) {
    case PedalKind::quartz:
      return rgb(198, 203, 210);
    case PedalKind::springs:
      return rgb(157, 195, 176);
    case PedalKind::caravan:
      return rgb(224, 197, 143);
    case PedalKind::lighthouse:
      return rgb(216, 222, 232);
    case PedalKind::hourglass:
      return rgb(217, 190, 140);
    case PedalKind::wireless:
      return rgb(217, 169, 108);
    default:
      return std::nullopt;
  }
}

}  // namespace k72

// The faceplate palette's colour components.
#include "src/ui/kit/Palette.h"

#include <cmath>

namespace k72 {

std::array<double, 3> rgbComponents(const ui::Color& c) {
  if (!std::isfinite(c.red) || !std::isfinite(c.green) || !std::isfinite(c.blue) || !std::isfinite(c.opacity)) {
    return {0, 0, 0};
  }
  return {c.red, c.green, c.blue};
}

}  // namespace k72

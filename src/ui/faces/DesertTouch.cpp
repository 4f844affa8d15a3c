// The Sahara scene's touch: sun grab, MIRAGE mapping and bell taps.
#include "src/ui/faces/DesertTouch.h"

#include <algorithm>
#include <cmath>

namespace k72 {

// Sorts a touch into a sun drag or a bell tap: changed sets the flags as the drag reports, and
// ended reads both before clearing them.
double DesertTouch::mirageAt(double y) {
  const double v = 1 - (y - kSunTop) / kSunTravel;
  return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

std::optional<double> DesertTouch::changed(ui::Point start, ui::Point location, ui::Point translation) {
  if (start.x > kGrabX) sunDragging = true;
  std::optional<double> mirage;
  if (sunDragging) mirage = mirageAt(location.y);
  // Once set it stays set, so a finger that returns to its start is no tap.
  if (std::hypot(translation.x, translation.y) > kTapSlop) dragMoved = true;
  return mirage;
}

bool DesertTouch::ended() {
  const bool strike = !sunDragging && !dragMoved;
  *this = {};
  return strike;
}

}  // namespace k72

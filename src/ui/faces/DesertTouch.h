// A touch on the Sahara scene: one that starts right of the grab line holds the sun and sets MIRAGE from its
// height; any other that travels no more than 6 points strikes the caravan's bell when it lifts. A touch taken
// away strikes nothing and leaves both flags clear.
#pragma once

#include "platform/ui/Geometry.h"

#include <optional>

namespace k72 {

struct DesertTouch {
  bool sunDragging = false;  // the current touch holds the sun
  bool dragMoved = false;    // the current touch has travelled more than the tap slop

  static constexpr double kGrabX = 230;  // touches that start right of this hold the sun
  static constexpr double kTapSlop = 6;  // points a tap may travel
  static constexpr double kSunTop = 8;   // the sun's centre at MIRAGE 1
  static constexpr double kSunTravel = 92;

  // MIRAGE for a finger at height `y`: 1 at the top of the sun's track, 0 at its foot (0 for NaN).
  static double mirageAt(double y);

  // A change of the drag: the MIRAGE to set while the sun is held.
  std::optional<double> changed(ui::Point start, ui::Point location, ui::Point translation);
  // The end of the touch: whether it strikes the bell. Both flags clear.
  bool ended();
  // The touch was taken away: both flags clear, no bell.
  void cancelled() { *this = {}; }
};

}  // namespace k72

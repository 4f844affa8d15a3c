// A thin level bar, 4 points high, as wide as it is given; full from a level of 0.25 up.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct SignalMeter {
  float level = 0;

  // The filled fraction of the bar for `level` (never below empty, never past full).
  static double fill(float level);
  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

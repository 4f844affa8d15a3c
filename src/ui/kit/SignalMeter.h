// A thin level bar, 4 points high, as wide as it is given; full from a level of 0.25 up.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct SignalMeter {
  float level = 0;

  // The bar fills in 250 steps, about a quarter of a point each at its 64-point width in the status strip:
  // levels within a step draw alike, and one below half a step (about -66 dB) draws an empty bar.
  static constexpr int kSteps = 250;
  // The filled steps for `level`, 0 to kSteps: what the bar shows, for fingerprinting it.
  static int filledSteps(float level);
  // The filled fraction of the bar for `level` (never below empty, never past full), in whole steps.
  static double fill(float level);
  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

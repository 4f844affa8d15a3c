// The springs pool's press and stir, written into the live parameter block.
#include "src/ui/faces/SpringsPress.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace k72 {

void SpringsPress::changed(ui::Point p, RigParams* params) {
  if (!holding) {
    holding = true;
    if (params) params->hsHold.store(1, std::memory_order_relaxed);
  }
  // The first point of a press has nothing to be measured against, so it sets only the hold flag.
  // Release clears the stored point, which keeps the next press from counting the jump between two
  // presses as movement.
  if (lastPoint) {
    const double d = std::hypot(p.x - lastPoint->x, p.y - lastPoint->y);
    if (std::isfinite(d)) {
      // Moving 10 points from a stir of 0.5 gives 10 / 40 + 0.5 × 0.82 = 0.66.
      stir = std::min(1.0, d / kStirTravel + stir * kStirDecay);
      if (!std::isfinite(stir)) stir = 0;
      if (params) params->hsStir.store(static_cast<float>(std::clamp(stir, 0.0, 1.0)), std::memory_order_relaxed);
    }
  }
  lastPoint = p;
  touch = p;
}

void SpringsPress::release(RigParams* params) {
  holding = false;
  lastPoint.reset();
  touch.reset();
  stir = 0;
  if (params) {
    params->hsHold.store(0, std::memory_order_relaxed);
    params->hsStir.store(0.0f, std::memory_order_relaxed);
  }
}

}  // namespace k72

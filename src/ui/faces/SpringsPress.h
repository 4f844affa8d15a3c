// The springs pool's press: whether the pool is held, where the finger is, and the stirring it makes. Each
// change writes the springs pedal's hold flag and stir amount into the live parameter block; the end of the
// press, its cancellation and the face leaving mid-press all return them to rest, so the pedal vents.
#pragma once

#include "platform/ui/Geometry.h"
#include "src/dsp/RigParams.h"

#include <optional>

namespace k72 {

struct SpringsPress {
  bool holding = false;
  std::optional<ui::Point> touch{};      // the finger's last point on the pool
  std::optional<ui::Point> lastPoint{};  // the previous point, for the movement
  double stir = 0;                       // 0…1

  // Points of movement that add a whole stir, and the decay of the stir at each movement event.
  static constexpr double kStirTravel = 40;
  static constexpr double kStirDecay = 0.82;

  // A change of the pool drag at `p`: the first one presses the pool (hold 1), each later one stirs.
  void changed(ui::Point p, RigParams* params);
  // The drag ended, was cancelled or lost its view: everything back to rest, hold and stir 0.
  void release(RigParams* params);
};

}  // namespace k72

// The hourglass pedal's face: the glass scene over the GRAIN, POUR, TURN, SIFT and MIX knobs and the stomp
// switch. A tap on the scene turns the glass: one more on the live block's turn counter, and the whole scene
// spins half a turn on a spring.
#pragma once

#include "platform/ui/Modifiable.h"
#include "platform/ui/State.h"

namespace k72 {

class RigController;

struct HourglassFace {
  static constexpr double kSpringResponse = 0.9;
  static constexpr double kSpringDamping = 0.75;

  // Turns the glass: one more on the turn counter, then 180 more degrees on `flipAngle`, sprung.
  static void turnGlass(RigController& ctl, const ui::State<double>& flipAngle);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

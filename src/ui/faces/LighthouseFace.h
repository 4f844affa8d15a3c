// The lighthouse pedal's face: the station scene over the BEAM, LENS, FOG and MIX knobs and the stomp switch.
// A tap anywhere on the scene sounds the pedal's horn through the live block's horn counter.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

class RigController;

struct LighthouseFace {
  // Sounds the horn: one more on the horn counter, wrapping at the 32-bit limit.
  static void soundHorn(RigController& ctl);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

// The caravan pedal's face: the desert scene, where dragging the sun sets MIRAGE and a tap elsewhere strikes
// the caravan's bell, over the PACE, SWAY, MIRAGE, BELLS and DRONE knobs and the stomp switch.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

class RigController;

struct SaharaFace {
  // Strikes the caravan's bell: one more on the live block's bell counter.
  static void strikeBell(RigController& ctl);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

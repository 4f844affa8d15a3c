// The springs pedal's face: the steaming pool that the player presses to send the pedal under and stirs by
// moving the finger, the thermometer that sets the water temperature, the live temperature readout, and the
// SOAK, STEAM, MURK and MIX knobs with the stomp switch.
#pragma once

#include "platform/ui/Modifiable.h"

#include <string>

namespace k72 {

struct HotSpringsFace {
  // The header's readout and the hint line, as they read at rest and while the pool is held.
  static std::string subtitle(bool holding, int degreesF);
  static std::string hint(bool holding);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

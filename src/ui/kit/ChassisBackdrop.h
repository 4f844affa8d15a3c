// The screens' backdrop: the chassis colour under a radial glow that falls from above the top edge.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Modifiable.h"

namespace k72 {

struct ChassisBackdrop {
  // From the glow colour at the centre, half-way across and a tenth of the height above the top edge, to the
  // chassis colour 600 points out.
  static ui::RadialGradient glow();

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

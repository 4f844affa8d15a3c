// A drawn screw head, 5 points across, with its slot turned 40°.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct ScrewDot {
  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

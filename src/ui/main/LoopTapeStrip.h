// The loop sheet's tape strip: an empty well while no loop audio is reported; it takes a drag that changes
// nothing.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct LoopTapeStrip {
  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

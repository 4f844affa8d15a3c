// The looper face's loop strip: an empty well while no loop audio is reported; it takes a drag that changes
// nothing.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct LoopWave {
  ui::Color color{};  // of the loop drawing

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

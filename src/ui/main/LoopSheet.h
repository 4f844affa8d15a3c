// The looper's full sheet: header with CLOSE, the large pedal button, the tape strip, the state line, the END
// editor (while a loop's end can be edited), the transport row, the save button, a note and the current toast.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct LoopSheet {
  static constexpr double kTick = 1.0 / 15;

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

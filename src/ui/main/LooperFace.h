// The looper's face in the pedal enclosure: level knob, tempo box and count-in chip, HOLD, the save icon and
// CLEAR, and a window with the loop's state that opens the loop sheet. Redrawn fifteen times a second.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct LooperFace {
  static constexpr double kTick = 1.0 / 15;

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

// The count-in chip of the looper face.
struct CountChip {
  bool on = false;
  ui::Action action{};

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

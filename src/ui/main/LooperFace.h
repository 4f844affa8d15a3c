// The looper's face in the pedal enclosure: level knob, tempo box and count-in chip, HOLD, the save icon and
// CLEAR, and a window with the loop's state that opens the loop sheet. Polled fifteen times a second, redrawn
// when what it polls changed.
#pragma once

#include "platform/ui/Modifiable.h"

#include <cstdint>

namespace k72 {

class RigController;

struct LooperFace {
  static constexpr double kTick = 1.0 / 15;

  // A fingerprint of what the face and the loop sheet poll on their ticks: the looper's LEVEL, tempo and two
  // switches as the rig holds them. A tick that polls what the last build did builds nothing.
  static std::uint64_t polled(const RigController& ctl);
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

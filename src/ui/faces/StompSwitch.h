// The stomp switch of the themed faces: a metal cap inside a ring that lights while the pedal is engaged; a
// tap anywhere on its 40 by 34 rectangle runs the action. It holds no state.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct StompSwitch {
  bool on = false;      // the pedal is engaged
  ui::Action action{};  // run on a tap

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

// The footswitch of the pedal enclosure: a stomp cap under a ring lit in the pedal's colour while on; its whole
// 40 by 34 rectangle is the button.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct Footswitch {
  bool on = false;
  ui::Color color{};  // the lit ring
  ui::Action action{};

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

// A small engraved push button of the quartz face's plate row: a short label on a dark plate with a faint
// silver edge, as wide as offered and at least 22 points high.
#pragma once

#include "platform/ui/Modifiable.h"

#include <string>

namespace k72 {

struct PlateButton {
  std::string label;
  ui::Action action{};

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

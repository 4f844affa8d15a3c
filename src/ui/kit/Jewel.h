// The amp's pilot lamp: a small jewel that glows brighter with the output level.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct Jewel {
  float level = 0;

  // The glow for `level`: 0.45 at rest, full from a level of 1/6 up.
  static double glow(float level);
  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

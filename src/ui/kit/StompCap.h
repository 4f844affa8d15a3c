// The round metal cap of a footswitch, `size` points across.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct StompCap {
  double size = 24;

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

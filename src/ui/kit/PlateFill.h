// The plate surface behind panels and bars: the panel colour with a faint sheen over its upper part.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct PlateFill {
  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

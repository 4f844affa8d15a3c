// A sheet of every kit view in its states on the chassis backdrop, for looking at and for timing.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

// Lays out best at about 900 by 640 points.
struct KitGallery {
  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

// A square symbol button, 34 points a side, outlined.
#pragma once

#include "platform/ui/Modifiable.h"

#include <string>

namespace k72 {

struct IconTag {
  std::string systemName{};
  ui::Color tint{};
  ui::Action action{};

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

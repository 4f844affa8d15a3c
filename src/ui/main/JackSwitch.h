// A numbered input-jack switch: the number on a small plate, accent-filled while on.
#pragma once

#include "platform/ui/Modifiable.h"

#include <cstdint>

namespace k72 {

struct JackSwitch {
  std::int64_t jack = 1;
  bool on = false;
  ui::Action tap{};

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

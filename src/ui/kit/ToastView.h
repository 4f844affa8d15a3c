// The plate that shows the controller's current status or error message; it takes no taps.
#pragma once

#include "platform/ui/Modifiable.h"

#include <string>

namespace k72 {

struct ToastView {
  std::string message{};

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

// The product name over "EFFECTS", as the top bar shows it.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct Wordmark {
  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

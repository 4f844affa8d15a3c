// The product name over "EFFECTS", as the top bar shows it.
#pragma once

#include "platform/ui/View.h"

namespace k72 {

struct Wordmark {
  ui::View body() const;
};

}  // namespace k72

// The bar that stands in place of a folded section: its title and hint open it; the trailing view is its own.
#pragma once

#include "platform/ui/Modifiable.h"

#include <string>

namespace k72 {

struct FoldBar {
  std::string title{};
  std::string hint{};
  ui::View trailing{};
  ui::Action open{};

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

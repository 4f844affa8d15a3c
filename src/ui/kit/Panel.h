// A titled plate around any content, with an optional trailing text: a button when it has an action.
#pragma once

#include "platform/ui/Modifiable.h"

#include <optional>
#include <string>

namespace k72 {

struct Panel {
  std::string label{};
  std::optional<std::string> trailing{};
  bool trailingLit = false;
  ui::Action trailingAction{};  // empty: the trailing text is passive
  ui::View content{};

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

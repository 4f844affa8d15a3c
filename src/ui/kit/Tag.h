// A text chip button: filled with its colour while active, outlined while not, dimmed while disabled.
#pragma once

#include "platform/ui/Modifiable.h"

#include <string>

namespace k72 {

struct Tag {
  std::string label{};
  bool active = false;
  ui::Color activeColor{};
  bool enabled = true;
  ui::Action action{};

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

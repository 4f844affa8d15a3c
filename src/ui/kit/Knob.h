// The rotary control of every amp and pedal setting: a dial over a 270° sweep turned by vertical drags, a
// double tap back home, and an optional label under it.
#pragma once

#include "platform/ui/Modifiable.h"

#include <functional>
#include <optional>
#include <string>

namespace k72 {

struct Knob {
  std::string label{};  // none drawn when empty
  double value = 0;     // 0…1
  double size = 40;     // the dial's width; its track is size − 1.5 across
  bool enabled = true;
  std::optional<double> home{};  // where a double tap returns it; none: a double tap does nothing
  std::function<void(double)> set{};

  // Points of upward travel that cover the whole range.
  static constexpr double kTravel = 110;

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

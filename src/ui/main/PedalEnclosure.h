// The generic pedal plate of the classic pedals and the looper: a lamp and title line, a window, a knob row and
// a bottom row with the footswitch between small tags. Roomy and part-face come from the environment.
#pragma once

#include "platform/ui/Modifiable.h"

#include <optional>
#include <string>

namespace k72 {

struct PedalEnclosure {
  ui::Color led{};
  bool ledLit = false;
  std::string title{};
  std::optional<std::string> trailing{};  // a readout at the right of the title line
  bool switchOn = false;
  ui::Color switchColor{};
  ui::Action stomp{};
  ui::View knobs{};
  ui::View extras{};          // left of the footswitch
  ui::View trailingExtras{};  // right of it
  ui::View window{};

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

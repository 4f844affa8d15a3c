// The springs' water thermometer: a tube with a fluid column and bulb that warm from the springs' green to
// brass, set by dragging up or down from where the drag began.
#pragma once

#include "platform/ui/Modifiable.h"

#include <functional>
#include <optional>

namespace k72 {

struct Thermometer {
  double temp = 0.32;                    // knob 4, 0…1
  std::function<void(double)> commit{};  // stores a new temperature

  // The value a drag gives: `start` raised by 1 for an upward travel of 0.85 × `height`, clamped to 0…1.
  static double dragValue(double start, double translationY, double height);
  // The column's height in a thermometer `height` points tall: at least 10 points.
  static double columnHeight(double temp, double height);
  // The fluid: the springs' green toward brass with the temperature.
  static ui::Color fluid(double temp);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

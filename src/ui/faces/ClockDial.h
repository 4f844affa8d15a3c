// The quartz pedal's watch dial: a silver step hand that walks the twelve positions once per step period
// while the pedal runs, an orange hand that shows RATE over a 300° sweep, and a drag around the dial that
// sets RATE from the finger's angle (a double tap sets it back to 0.45).
#pragma once

#include "platform/ui/Modifiable.h"
#include "platform/ui/Primitives.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace k72 {

struct ClockDial {
  double rate = 0.45;  // 0…1
  bool running = false;
  int periodMs = 141;
  std::function<void(double)> commit{};
  ui::Color silver = ui::Color::rgb255(198, 203, 210);
  ui::Color orange = ui::Color::rgb(0.957, 0.651, 0.165);
  double size = 96;

  static constexpr double kHome = 0.45;
  static constexpr int kMinimumPeriodMs = 40;

  // The rate a touch at `p` (dial coordinates, origin at the top left) gives on a dial of `size`: the angle
  // clockwise from twelve over ±150°, the bottom 60° going to 0 on the left and 1 on the right. None for a
  // point that is not a number.
  static std::optional<double> valueAt(ui::Point p, double size);
  // The rate hand's angle in degrees clockwise from twelve.
  static double rateAngle(double rate);
  // The step hand's position 0…11 at `millis` since the reference date (0 when not running).
  static int stepAt(std::int64_t millis, int periodMs, bool running);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

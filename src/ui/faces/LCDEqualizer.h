// The quartz LCD's equalizer: seven columns of segments, one per day. Active days rise and fall with the
// output level and a slow wobble; while the pedal runs, the lit segments of the current step's column are
// drawn at full strength.
#pragma once

#include "platform/ui/Modifiable.h"

#include <cstdint>
#include <vector>

namespace k72 {

struct LCDEqualizer {
  int bits = 45;  // the week pattern; bit i lights column i
  bool running = false;
  int periodMs = 141;
  ui::Color lcdInk = ui::Color::rgb255(42, 26, 8);
  int segments = 5;

  static constexpr double kTick = 1.0 / 12;

  // The level's reach: three and a bit times the level, at most 1 (0 for a level that is not a number).
  static float amplitude(float level);
  // Lit segments of each of the seven columns at `t` seconds since the reference date.
  static std::vector<int> litSegments(int bits, float amp, double t, int segments);
  // The highlighted column at `millis` since the reference date; −1 when not running.
  static int stepAt(std::int64_t millis, int periodMs, bool running);
  // Ink opacity of segment `k` in a column with `lit` lit segments; `current` for the highlighted column.
  static double segmentOpacity(int k, int lit, bool current);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

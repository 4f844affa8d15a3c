// Small static drawings the manual's figures are built from: a knob, the jewel lamp and the figure chip.
#pragma once

#include "platform/ui/Modifiable.h"

#include <string>

namespace k72 {

// A round knob with its pointer turned to `angle` degrees (0 straight up, clockwise positive), `size` wide and
// `size` + 2 high. The pointer is accent-coloured above −120 degrees and ink at −120 or below.
struct KnobGlyph {
  double size = 22;
  double angle = 0;

  ui::View body() const;
  // The pointer's colour for an angle; a non-finite angle counts as 0.
  static ui::Color pointerColor(double angle);

  UI_MODIFIERS
};

// The amp's jewel lamp, glowing: 11 pt across.
struct JewelGlyph {
  ui::View body() const;

  UI_MODIFIERS
};

// The looper's wave strip, 32 pt high: 30 bars, the first 17 played, and a glowing playhead at 93 pt.
struct LoopWaveGlyph {
  static constexpr int bars = 30;
  static constexpr int played = 17;
  // Bar i's height: |sin(0.8 i + 0.6)| * 16 + 4.
  static double barHeight(int i);

  ui::View body() const;

  UI_MODIFIERS
};

enum class ManualChipStyle { plain, lit, marked };

// A 22 pt high chip: the label padded 8 pt on each side, the look's fill and a 1 pt outline, radius 5.
ui::View figureChip(const std::string& label, ManualChipStyle style = ManualChipStyle::plain);

}  // namespace k72

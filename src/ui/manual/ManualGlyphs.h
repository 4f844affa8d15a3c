// Small static drawings the manual's figures are built from: a knob, the jewel lamp, a board tile, the add tile,
// the looper wave, a stretch of neck, a chord chip and the figure chip.
#pragma once

#include "platform/ui/Color.h"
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

// A miniature board tile: lamp, model code, hairline rule and stomp switch on the chassis colour. A plain tile
// stretches to share the row it sits in; a wide one stops at 84 pt. Unlit, the lamp and code are dim whatever
// `led` is.
struct MiniTile {
  std::string designation;
  ui::Color led;
  bool lit = false;
  bool wide = false;

  static constexpr double wideMaxWidth = 84;

  ui::View body() const;

  UI_MODIFIERS
};

// The dashed tile that stands for adding a pedal: a faint plus, at least 58 pt high, as wide as offered.
struct AddTileGlyph {
  ui::View body() const;

  UI_MODIFIERS
};

// A stretch of guitar neck, 58 pt high and as wide as offered: eleven frets a twelfth of the width apart, the
// inlays of frets 3, 5, 7, 9 and 12 (the 12th brighter) and six strings, the thickest at the bottom.
struct NeckGlyph {
  ui::View body() const;

  UI_MODIFIERS
};

// A chord chip of the guitar dock, 44 by 40 pt: the root (and "m" when minor) over a short underline. A held
// chip is accent-filled with dark text, whether minor or not.
struct ChordChipGlyph {
  std::string root;
  bool minor = false;
  bool held = false;

  ui::View body() const;

  UI_MODIFIERS
};

enum class ManualChipStyle { plain, lit, marked };

// A 22 pt high chip: the label padded 8 pt on each side, the look's fill and a 1 pt outline, radius 5.
ui::View figureChip(const std::string& label, ManualChipStyle style = ManualChipStyle::plain);

}  // namespace k72

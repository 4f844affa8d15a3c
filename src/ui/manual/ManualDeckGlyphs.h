// Static drawings of the tape for the manual's figures: the deck's wave strip with a kept part between its IN
// and OUT handles, one row of the takes list, and the guitar plate's three-way pickup lever.
#pragma once

#include "platform/ui/Modifiable.h"

#include <functional>
#include <string>
#include <vector>

namespace k72 {

// A miniature of the tape deck's wave strip over its handle rail. The bars follow a fixed formula of their
// index (no audio); the kept part runs from bar `inBar` to bar `outBar`, both bright.
struct DeckWaveGlyph {
  int bars = 36;
  int inBar = 10;
  int outBar = 24;

  // The fields as drawn: at least one bar, 0 <= inBar <= outBar <= bars (an OUT before IN collapses onto IN).
  struct Span {
    int bars, inBar, outBar;
  };
  Span span() const;

  // Bar i's height: |sin(0.7 i + 1.2)| * 22 + 4, between 4 and 26.
  static double barHeight(int i);
  // Bright (0.85) from inBar to outBar inclusive, faint (0.35) on either side.
  static double barOpacity(int i, int inBar, int outBar);
  // The slot width of `bars` bars across `width` (0 for a width that is not a positive finite number).
  static double barWidth(double width, int bars);

  // The items of a strip, back to front, for (bars, inBar, outBar, bar width).
  using RowBuilder = std::function<std::vector<ui::View>(int bars, int inBar, int outBar, double barWidth)>;
  // Takes the whole width it is offered, divides it among the bars and stacks `row`'s items from the leading
  // edge, centred vertically.
  static ui::View fittedRow(int bars, int inBar, int outBar, RowBuilder row);
  // The wave strip: ground, kept tint, bars, red play line at the IN bar.
  static std::vector<ui::View> waveRow(int bars, int inBar, int outBar, double barWidth);
  // One bar, max(barWidth - 2, 1) wide, centred in a slot one bar width wide.
  static ui::View bar(int i, int inBar, int outBar, double barWidth);
  // The handle rail: track, kept span, IN handle, OUT handle.
  static std::vector<ui::View> markRow(int inBar, int outBar, double barWidth);
  // A handle: a ringed dot over its label.
  static ui::View handle(const std::string& label);

  ui::View body() const;

  UI_MODIFIERS
};

// A miniature of one row of the takes list: play icon, date and length, then its rig, share and erase icons
// pushed to the trailing edge. None of the icons reacts to a tap.
struct TakeRowGlyph {
  // A system symbol centred in an outlined 22 pt square.
  static ui::View iconCell(const std::string& symbol);

  ui::View body() const;

  UI_MODIFIERS
};

// The guitar plate's three-way pickup lever, standing in the middle position, over "NECK · MID · BRIDGE".
struct LeverGlyph {
  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

// The hourglass scene: a glass in a wooden stand, its upper sand, a heap that grows with POUR, grains that fall
// through the neck (or rise back up, as many as TURN sends) and specks of SIFT drifting below the neck.
// Painted afresh 20 times a second; the grains stand still while the pedal is off, the specks never do.
#pragma once

#include "platform/ui/Modifiable.h"
#include "platform/ui/Primitives.h"

namespace k72 {

struct GlassView {
  double grain = 0.45;  // knob 0: the grains' size
  double pour = 0.5;    // knob 1: how many grains, and the heap
  double turn = 0.25;   // knob 2: the share of grains that rise
  double sift = 0.15;   // knob 3: the specks
  bool running = false;
  ui::Color sand = ui::Color::rgb255(217, 190, 140);
  ui::Color glassLine = ui::Color::rgb255(200, 205, 214);

  static constexpr double kTick = 0.05;
  static constexpr int kMaxGrains = 18;
  static constexpr int kMaxSpecks = 9;

  // Grains drawn: 4 at POUR 0 to 18 at POUR 1.
  int grainCount() const;
  // Grains 0 … risingCount() − 1 rise, the others fall.
  int risingCount() const;
  // Specks drawn: 0 to 9.
  int speckCount() const;
  // The top of grain `i` on a scene `h` high at `t`.
  double grainTop(int i, double h, double t) const;

  // Paints one frame at `t`, seconds since the reference date.
  void draw(const ui::GraphicsContext& gc, ui::Size size, double t) const;

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

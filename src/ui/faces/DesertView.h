// The Sahara scene: a sky that pales and a sun that rises with MIRAGE, two dunes, a heat shimmer, and a camel
// led by a walker that crosses at the PACE knob's speed, bobbing with SWAY and leaving fading tracks.
#pragma once

#include "platform/ui/Modifiable.h"
#include "platform/ui/Primitives.h"

namespace k72 {

struct DesertView {
  double pace = 0.45;    // knob 0
  double sway = 0.5;     // knob 1
  double mirage = 0.35;  // knob 2
  bool running = false;
  ui::Color ink = ui::Color::rgb255(51, 34, 15);

  static constexpr double kTick = 1.0 / 15;

  // The sun's centre on a scene of `size`.
  ui::Point sunCentre(ui::Size size) const;
  // Whether the heat shimmer shows.
  bool shimmers() const;
  // The camel's reference point (feet line) and stride phase at `t` seconds since the reference date.
  struct Walk {
    double x = 0, y = 0, phase = 0;
  };
  Walk walk(ui::Size size, double t) const;

  // The whole scene: the still part (sky, sun, dunes) under the moving part (shimmer, caravan, tracks).
  void draw(ui::GraphicsContext& gc, ui::Size size, double t) const;
  void drawStill(ui::GraphicsContext& gc, ui::Size size) const;
  void drawMoving(ui::GraphicsContext& gc, ui::Size size, double t) const;
  void drawCaravan(ui::GraphicsContext& gc, double x, double y, double phase) const;

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

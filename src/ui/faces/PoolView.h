// The springs pool: steaming water in a rounded basin, ripples spreading from the finger (or the middle),
// rising bubbles and three wisps of steam, repainted from the clock 12 times a second.
#pragma once

#include "platform/ui/Modifiable.h"
#include "platform/ui/Primitives.h"

#include <optional>

namespace k72 {

struct PoolView {
  double steam = 0.35;  // knob 1
  double murk = 0.45;   // knob 2
  double soak = 0.55;   // knob 0
  double mix = 0.45;    // knob 3
  bool running = false;
  bool holding = false;
  double stir = 0;
  std::optional<ui::Point> touch{};

  static constexpr double kTick = 1.0 / 12;
  static const ui::Color foam;       // ripples, bubbles, steam
  static const ui::Color deepMurky;  // murky deep water, also the basin behind the canvas

  // Where the ripples start: the finger kept 8 points inside the edges, else the middle.
  ui::Point rippleCentre(ui::Size size) const;
  // The ripples' opacity before they fade with their growth.
  double rippleOpacity() const;
  // Ripple cycles a second.
  double rippleRate() const;
  // Bubbles drawn.
  int bubbleCount() const { return holding ? 5 : 3; }

  // Paints one frame at `t`, seconds since the reference date.
  void draw(ui::GraphicsContext& gc, ui::Size size, double t) const;

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

// The wireless scene: the lit glass of an AM dial with its scale from 540 to 1600 kilocycles, a needle set by
// DIAL that wanders with DRIFT while the pedal is on, a warm glow set by GLOW and specks of static set by
// STATIC. Painted afresh 20 times a second; the static changes with every twentieth of a second.
#pragma once

#include "platform/ui/Modifiable.h"
#include "platform/ui/Primitives.h"

#include <cstdint>

namespace k72 {

struct DialView {
  double dial = 0.4;     // knob 0: needle and station
  double drift = 0.3;    // knob 1: how far the needle wanders
  double statik = 0.35;  // knob 2: static specks
  double glow = 0.4;     // knob 3: the glass's glow
  bool running = false;
  ui::Color lampWarm = ui::Color::rgb255(232, 168, 92);
  ui::Color bone = ui::Color::rgb255(232, 220, 194);

  static constexpr double kTick = 0.05;
  static constexpr int kMaxSpecks = 26;
  static constexpr int kNumerals[6] = {55, 70, 90, 110, 140, 160};

  // The x of station `n` on a dial `w` wide (54 at the scale's left end, 160 at its right).
  static double stationX(double n, double w);
  // The needle's x at `t`.
  double needleX(double w, double t) const;
  // Specks drawn (none while the pedal is off or STATIC is at or below 0.02).
  int speckCount() const;
  // The static generator's starting state for the frame at `t`.
  static std::uint32_t staticSeed(double t);

  // Paints one frame at `t`, seconds since the reference date: the still dial (glass, bezel, scale, numerals,
  // ticks, band label) under what moves (needle, static).
  void draw(const ui::GraphicsContext& gc, ui::Size size, double t) const;
  void drawStill(const ui::GraphicsContext& gc, ui::Size size) const;
  void drawMoving(const ui::GraphicsContext& gc, ui::Size size, double t) const;

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

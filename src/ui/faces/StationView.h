// The lighthouse scene: a night sky with fixed stars over a dark sea, a headland with its tower, and a beam
// that turns at the BEAM rate, as wide and bright as LENS makes it, in a fog band set by FOG. Painted afresh
// 20 times a second; the waves drift always, the beam turns only while the pedal is on.
#pragma once

#include "platform/ui/Modifiable.h"
#include "platform/ui/Primitives.h"

#include <cstdint>

namespace k72 {

struct StationView {
  double beam = 0.35;  // knob 0: turning rate
  double lens = 0.55;  // knob 1: spread and brightness
  double fog = 0.25;   // knob 2: the fog band
  bool running = false;
  ui::Color lamp = ui::Color::rgb255(243, 226, 188);

  static constexpr double kTick = 0.05;
  static constexpr int kStars = 18;
  static constexpr std::uint32_t kStarSeed = 0x1855;
  static constexpr double kParkedAngle = 2.2;  // radians, where the beam rests while the pedal is off

  // Turns per second of the beam, in the single precision of the pedal's own rotor.
  float turnsPerSecond() const;
  // The beam's angle in radians at `t`.
  double beamAngle(double t) const;
  // Half the beam's spread in radians, and its brightness.
  double halfSpread() const;
  double brightness() const;
  // Whether a fog band is drawn.
  bool foggy() const;

  // Paints one frame at `t`, seconds since the reference date: what stays still under the beams (sky, stars,
  // sea, headland, tower), what moves (waves, beams), and what stays still over them (lamp, fog).
  void draw(const ui::GraphicsContext& gc, ui::Size size, double t) const;
  void drawStillUnder(const ui::GraphicsContext& gc, ui::Size size) const;
  void drawMoving(const ui::GraphicsContext& gc, ui::Size size, double t) const;
  void drawStillOver(const ui::GraphicsContext& gc, ui::Size size) const;

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

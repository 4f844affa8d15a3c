// The window of the generic pedal face: a live picture of what the knobs of the compressor, drive, fuzz,
// chorus, delay and reverb do (a transfer curve, a waveshape with its harmonics, a swept copy of a wave, echo
// taps, a decaying tail). Drawn from the knob values and the clock alone, at up to 30 frames a second while
// the pedal is on and still while it is off.
#pragma once

#include "platform/ui/Modifiable.h"
#include "platform/ui/Primitives.h"
#include "src/rig/Rig.h"

#include <array>
#include <string>
#include <vector>

namespace k72 {

struct PedalScope {
  PedalKind kind = PedalKind::comp;  // which scene is drawn
  PedalConfig pedal{};               // whose knobs are pictured

  static constexpr double kTick = 1.0 / 30;
  static constexpr double kLineWidth = 1.8;  // of every glow stroke

  // Knob `index` as the scope reads it: stored, else the kind's default, else 0.5; not finite reads the
  // kind's default; always within 0…1, whatever the stored rig holds.
  static double knob(const PedalConfig& pedal, int index);

  // One frame: the grid, then the scene of `kind`. `t` is seconds since the reference date.
  static void draw(const ui::GraphicsContext& gc, ui::Size size, PedalKind kind, const PedalConfig& pedal, double t);

  // Shared pieces.
  static void drawGrid(const ui::GraphicsContext& gc, double w, double h);
  static void glowStroke(const ui::GraphicsContext& gc, const ui::Path& path, double strength,
                         double lineWidth = kLineWidth);
  static void glowDot(const ui::GraphicsContext& gc, double x, double y);
  // 7-point semibold monospaced lettering, tracking 1.5, with the unit point `anchor` of its box on `at`.
  static void caption(const ui::GraphicsContext& gc, const std::string& text, ui::Point at, ui::Point anchor,
                      const ui::Color& color);
  // One delay tap: a rounded bar lit by `glow`, its gradient ending at `bottom`.
  static void glowBar(const ui::GraphicsContext& gc, double glow, const ui::Rect& bar, double baseOpacity,
                      double bottom);
  // The reverb's dry impulse, lit while the impulse clock `clock` is young.
  static void impulseBar(const ui::GraphicsContext& gc, double clock, double baseline, double fullHeight);

  // Scenes.
  static void drawCompressor(const ui::GraphicsContext& gc, double w, double h, const PedalConfig& pedal, double t);
  static void drawShaper(const ui::GraphicsContext& gc, double w, double h, const PedalConfig& pedal, double t);
  static void drawChorus(const ui::GraphicsContext& gc, double w, double h, const PedalConfig& pedal, double t);
  static void drawDelay(const ui::GraphicsContext& gc, double w, double h, const PedalConfig& pedal, double t);
  static void drawReverb(const ui::GraphicsContext& gc, double w, double h, const PedalConfig& pedal, double t);

  // The compressor's static curve (10:1, 6 dB soft knee) at input `db` for threshold `threshold`.
  static double compressorCurve(double db, double threshold);
  // "THRESHOLD -25 DB · 10:1".
  static std::string compressorCaption(double threshold);
  // The drive's or fuzz's shaped test signal at phase `theta` (fuzz when `kind` is fuzz).
  static double shaped(PedalKind kind, double gain, double third, double theta);
  // Heights of the bars of harmonics 1 to 7 in a scope `h` high (0 where a bar is not drawn).
  static std::array<double, 7> harmonicBars(const PedalConfig& pedal, double h);
  // The chorus's LFO rate in Hz and its caption ("0.39 HZ", "5.0 HZ").
  static double chorusRate(const PedalConfig& pedal);
  static std::string chorusCaption(double hz);
  // The delay's taps: the dry tap first, then each echo, as (x, height) in a scope `w` by `h`.
  struct Tap {
    double x = 0, height = 0;
  };
  static std::vector<Tap> delayTaps(double w, double h, const PedalConfig& pedal);
  // The reverb's room (0 ROOM, 1 PLATE, 2 HALL) from its fifth knob, and the room's name.
  static int reverbRoom(const PedalConfig& pedal);
  static const char* roomName(int room);

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

// The desert's frame: sky, sun, dunes, shimmer, the caravan and its tracks, painted afresh from the clock.
#include "src/ui/faces/DesertView.h"

#include "platform/ui/UI.h"
#include "src/ui/faces/FaceTime.h"
#include "src/ui/kit/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace k72 {

using namespace ui;

namespace {

// Paints a desert scene purely from the struct's fields and a time in seconds, with no state kept
// between frames. body copies the struct into two canvases, one still and one redrawn by a
// timeline, while draw paints the same two layers in the same order in a single pass. walk gives
// the position and stride phase that drawMoving hands to drawCaravan and also uses to place the
// tracks. The knob fields are read through unit, so values out of range are clamped and those that
// are not finite count as 0.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

StrokeStyle line(double width) {
  StrokeStyle s;
  s.lineWidth = width;
  return s;
}

StrokeStyle rounded(double width, LineJoin join) {
  StrokeStyle s = line(width);
  s.cap = LineCap::round;
  s.join = join;
  return s;
}

Path ellipseIn(const Rect& r) {
  Path p;
  p.addEllipse(r);
  return p;
}

}  // namespace

Point DesertView::sunCentre(Size size) const {
  // The centre runs from 0.78 of the height at MIRAGE 0 up to 8 at MIRAGE 1. On a scene 128 high
  // the low end is 99.84, close to the 100 at which DesertTouch::mirageAt reaches 0.
  return {0.82 * size.width, 8 + (0.78 * size.height - 8) * (1 - unit(mirage))};
}

bool DesertView::shimmers() const { return unit(mirage) > 0.08; }

DesertView::Walk DesertView::walk(Size size, double t) const {
  Walk w;
  if (running) {
    // The constant term keeps the caravan walking at pace 0. Speed is 26 points per unit of tau,
    // so it goes from 9.1 points a second at pace 0 to 39 at pace 1.
    const double tau = t * (1.15 * unit(pace) + 0.35);
    // The extra 120 points let x run from -60 to 60 past the right edge, so the figures are out of
    // sight on both sides when the walk wraps.
    const double span = 120 + size.width;
    double x = span > 0 ? std::fmod(26 * tau, span) : 0;
    if (x < 0) x += span;  // dates before the reference date walk on from the left too
    w.x = x - 60;
    // One stride covers 26 points. The phase is negative for dates before the reference date,
    // which draws the same pose because it is used only inside sines of whole periods.
    w.phase = std::fmod(tau, 1.0);  // the figure's motion repeats once a stride
  } else {
    w.x = 0.42 * size.width;
    // Phase 0.25 freezes the legs at full swing, and the bob below is then sin(pi), so a stopped
    // camel stands level.
    w.phase = 0.25;
  }
  // The bob completes two cycles in each stride, up to 1.4 points either way at full sway.
  w.y = 0.86 * size.height + 1.4 * unit(sway) * std::sin(4 * std::numbers::pi * w.phase);
  return w;
}

void DesertView::draw(GraphicsContext& gc, Size size, double t) const {
  drawStill(gc, size);
  drawMoving(gc, size, t);
}

void DesertView::drawStill(GraphicsContext& gc, Size size) const {
  const double w = size.width, h = size.height;
  const double m = unit(mirage);

  // Sky.
  const Color top = Color::rgb255(185, 127, 99).mixed(Color::rgb255(232, 203, 162), m);
  const Color bottom = Color::rgb255(217, 142, 79).mixed(Color::rgb255(201, 143, 94), m);
  gc.fill(Path::rect({0, 0, w, h}),
          LinearGradient{Gradient::evenly({top, bottom}), {0, 0}, {0, h}, GradientSpace::points});

  // Sun.
  const Point sun = sunCentre(size);
  // ellipseIn takes the bounding box, so half the width of 22 is subtracted to centre the disc on
  // the sun.
  const Path disc = ellipseIn({sun.x - 11, sun.y - 11, 22, 22});
  gc.fill(disc, Color::rgb255(243, 226, 188, 0.95));
  gc.stroke(disc, Color::rgb255(176, 126, 66, 0.5), line(1));

  // Far dune.
  Path far;
  // The dunes are painted after the sun so that they hide it when it is low. Each outline runs
  // down to the bottom corners to fill everything below its crest.
  far.moveTo({0, 0.62 * h});
  far.quadTo({0.25 * w, 0.44 * h}, {0.55 * w, 0.56 * h});
  far.quadTo({0.8 * w, 0.7 * h}, {w, 0.66 * h});
  far.lineTo({w, h});
  far.lineTo({0, h});
  gc.fill(far, Color::rgb255(154, 116, 68));

  // Near dune.
  Path near;
  near.moveTo({0, 0.8 * h});
  near.quadTo({0.5 * w, 0.68 * h}, {w, 0.82 * h});
  near.lineTo({w, h});
  near.lineTo({0, h});
  gc.fill(near, Color::rgb255(122, 90, 51));
}

void DesertView::drawMoving(GraphicsContext& gc, Size size, double t) const {
  const double w = size.width, h = size.height;
  const double m = unit(mirage);

  // Heat shimmer.
  if (shimmers()) {
    const Color glint = Color::rgb255(243, 226, 188, 0.04 + 0.18 * m);
    for (int i = 0; i < 3; ++i) {
      const double y0 = 0.58 * h + 5 * i;
      Path wave;
      wave.moveTo({0, y0});
      // The amplitude grows with MIRAGE and the pattern repeats about every 105 points. The 1.7
      // shift per line keeps the three lines from waving in step.
      for (double x = 0; x < w; x += 6) wave.lineTo({x, y0 + 1.6 * m * std::sin(0.06 * x + 2.2 * t + 1.7 * i)});
      gc.stroke(wave, glint, line(1));
    }
  }

  // Caravan and its tracks.
  const Walk walker = walk(size, t);
  drawCaravan(gc, walker.x, walker.y, walker.phase);
  static constexpr std::array<double, 6> kFade{0.30, 0.25, 0.20, 0.15, 0.10, 0.05};
  for (int k = 1; k <= 6; ++k) {
    // The tracks are worked out from the current position rather than remembered, 15 points apart
    // and fainter with distance. Their height leaves out walker.y so that they do not bob with the
    // camel.
    const double px = walker.x - 15 * k;
    if (px > 4 && px < w - 4)
      gc.fill(ellipseIn({px, 0.86 * h + 5, 2.4, 1.6}), ink.withOpacity(kFade[std::size_t(k - 1)]));
  }
}

void DesertView::drawCaravan(GraphicsContext& gc, double x, double y, double phase) const {
  const double s = std::sin(2 * std::numbers::pi * phase);
  const StrokeStyle thin = rounded(1, LineJoin::miter);
  auto stroke = [&](const Path& p, double width, const Color& c) {
    StrokeStyle style = thin;
    style.lineWidth = width;
    gc.stroke(p, c, style);
  };

  // Body, rump on the left and head on the right.
  Path body;
  // Every shape here is an offset from the feet line at (x, y), with smaller y higher up, so
  // moving that one point moves the whole caravan.
  body.moveTo({x - 19, y - 25});
  body.quadTo({x - 14, y - 35}, {x - 3, y - 38});
  body.quadTo({x + 3, y - 40}, {x + 9, y - 31});
  body.quadTo({x + 12, y - 33}, {x + 17, y - 43});
  body.quadTo({x + 20, y - 48}, {x + 26, y - 47});
  body.lineTo({x + 31, y - 43});
  body.quadTo({x + 28, y - 40}, {x + 24, y - 41});
  body.quadTo({x + 19, y - 33}, {x + 14, y - 26});
  body.quadTo({x, y - 19}, {x - 15, y - 22});
  body.close();
  gc.fill(body, ink);

  Path ear;
  ear.moveTo({x + 20, y - 47});
  ear.lineTo({x + 18, y - 50});
  stroke(ear, 1.6, ink);

  Path tail;
  tail.moveTo({x - 19, y - 25});
  tail.quadTo({x - 24, y - 22}, {x - 24, y - 15});
  stroke(tail, 1.4, ink);

  // Legs swing in pairs; the lifted foot rises with the stride.
  const double lift = 2.2 * std::abs(s);
  // Each entry holds a hip's offset from x and its swing direction. At s = 1 the foot of hip -13
  // reaches x - 6 while that of hip -7 reaches x - 14.
  static constexpr std::array<std::array<double, 2>, 4> kHips{{{-13, 1}, {-7, -1}, {8, 1}, {14, -1}}};
  const StrokeStyle legStyle = rounded(2.2, LineJoin::round);
  for (const auto& hip : kHips) {
    const double hx = x + hip[0], g = hip[1];
    Path leg;
    leg.moveTo({hx, y - 23});
    leg.quadTo({hx + 1.5 * g * s, y - 17}, {hx + 3 * g * s, y - 11});
    leg.lineTo({hx + 7 * g * s, y + 1 - lift});
    gc.stroke(leg, ink, legStyle);
  }

  gc.fill(ellipseIn({x + 15.5, y - 29, 3.6, 3.6}), Color::rgb255(224, 197, 143));

  // The walker behind the camel.
  const double xg = x - 40;
  gc.fill(ellipseIn({xg - 0.1, y - 33, 5.4, 5.4}), ink);
  Path robe;
  robe.moveTo({xg + 2.5, y - 28});
  // The two hem corners move in opposite directions with the stride, so the hem is 6 points wide
  // at s = 1 and 14 at s = -1.
  robe.quadTo({xg - 4, y - 14}, {xg - 5 + 2 * s, y + 1});
  robe.lineTo({xg + 5 - 2 * s, y + 1});
  robe.quadTo({xg + 4, y - 14}, {xg + 4.5, y - 28});
  robe.close();
  gc.fill(robe, ink);
  Path staff;
  staff.moveTo({xg + 8, y - 30});
  staff.lineTo({xg + 10, y + 1});
  stroke(staff, 1.5, ink.withOpacity(0.85));
  Path arm;
  arm.moveTo({xg + 1, y - 25});
  arm.lineTo({xg + 7, y - 29});
  stroke(arm, 1.8, ink);

  Path rope;
  rope.moveTo({xg - 1, y - 24});
  // The rope starts from the walker's xg and ends at the camel's head, so it spans the gap between
  // the two figures.
  rope.quadTo({x - 12, y - 17}, {x + 24, y - 42});
  stroke(rope, 1, ink.withOpacity(0.5));
}

View DesertView::body() const {
  const DesertView desert = *this;
  // The sky and the dunes stay still between ticks: drawn apart from what moves, a tick repaints only the
  // shimmer and the caravan's way.
  View still = Canvas([desert](GraphicsContext& gc) { desert.drawStill(gc, gc.size()); });
  // The timeline is not tied to running, because the shimmer moves with t even while the caravan
  // stands.
  View moving = TimelineView(TimelineSchedule::animation(kTick), [desert](const TimelineContext& tc) {
    const double t = referenceSeconds(tc.date);
    return Canvas([desert, t](GraphicsContext& gc) { desert.drawMoving(gc, gc.size(), t); });
  });
  // The outline is laid on after the clip, so the clip does not cut into its stroke.
  return ZStack({still, moving})
      .background(View(Color::rgb255(84, 64, 31)))
      .clipShape(Shape::roundedRectangle(8))
      .overlay(RoundedRectangle(8).stroke(Palette::hairline, 1));
}

}  // namespace k72

// The springs pool's frame: water gradient, ripples, bubbles and steam, from the knob values and the clock.
#include "src/ui/faces/PoolView.h"

#include "platform/ui/UI.h"
#include "src/ui/faces/FaceTime.h"
#include "src/ui/kit/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace k72 {

using namespace ui;

// Paints the pool as a pure function of the knob values, the touch and the clock. On each timeline
// tick `body` turns the date into seconds and has a canvas call `draw`, which lays down water,
// ripples, bubbles and steam in that order. No motion is stored between frames: every position is
// worked out afresh from `t`, so a late or skipped frame leaves nothing to catch up. Holding
// strengthens the ripples, speeds them up and adds bubbles.
const Color PoolView::foam = Color::rgb255(237, 231, 218);
const Color PoolView::deepMurky = Color::rgb255(21, 36, 32);

namespace {

// Not-finite values are caught before the clamp because `std::clamp` would hand a NaN straight
// back, and it would then reach the colours and coordinates.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
// Uses floor rather than truncation so that the result also stays from 0 up to 1 for a negative
// `x`: -0.25 gives 0.75.
double frac(double x) { return x - std::floor(x); }

}  // namespace

Point PoolView::rippleCentre(Size size) const {
  if (!touch) return {size.width / 2, size.height / 2};
  // The upper bound is applied last, so it wins in a pool narrower than 16 points: at width 10 the
  // centre's x is at most 2. `std::clamp` would be undefined there, its bounds being crossed.
  return {std::min(std::max(touch->x, 8.0), size.width - 8), std::min(std::max(touch->y, 8.0), size.height - 8)};
}

double PoolView::rippleOpacity() const { return (running ? 0.35 + 0.3 * unit(soak) : 0.22) + (holding ? 0.15 : 0.0); }

// At steam 0.35 the rate is 0.05 + 0.056 = 0.106, a ripple about every 9.4 seconds. Holding
// multiplies it by 1.7, rising to 3.3 at full stir.
double PoolView::rippleRate() const {
  const double rate = 0.05 + 0.16 * unit(steam);
  return holding ? rate * (1.7 + 1.6 * unit(stir)) : rate;
}

void PoolView::draw(GraphicsContext& gc, Size size, double t) const {
  const double w = size.width, h = size.height;
  const double m = unit(murk);

  // Water.
  Color top = Color::rgb255(157, 195, 176).mixed(Color::rgb255(53, 84, 74), m);
  // The cap matters only with a high mix while holding: 0.66 + 0.3 + 0.08 would be 1.04.
  top.opacity = std::min(1.0, 0.66 + 0.3 * unit(mix) + (holding ? 0.08 : 0.0));
  const Color bottom = Color::rgb255(94, 136, 119).mixed(deepMurky, m);
  gc.fill(Path::rect({0, 0, w, h}),
          LinearGradient{Gradient::evenly({top, bottom}), {0, 0}, {0, h}, GradientSpace::points});

  const StrokeStyle line;  // 1 point

  // Ripples grow from 8 points out to the reach and fade as they grow.
  const Point c = rippleCentre(size);
  const double rate = rippleRate();
  const double reach = std::min(w, h) * (holding ? 0.75 : 0.62);
  const double base = rippleOpacity();
  for (int k = 0; k < 5; ++k) {
    // Five rings share one cycle, a fifth apart. A ring's opacity reaches zero as `f` nears 1, so
    // its jump back to 8 points is not seen.
    const double f = frac(rate * t + 0.2 * k);
    const double r = 8 + reach * f;
    Path ring;
    ring.addEllipse({c.x - r, c.y - 0.42 * r, 2 * r, 0.84 * r});
    gc.stroke(ring, foam.withOpacity((1 - f) * base), line);
  }

  // Bubbles rise through three quarters of the height, growing and fading.
  static constexpr std::array<double, 5> kBubbleX{-0.18, 0.08, 0.24, -0.30, 0.34};
  for (int i = 0; i < bubbleCount(); ++i) {
    // Each bubble has its own start and speed, from 0.14 cycles a second for the first to 0.34 for
    // the fifth, so they don't rise in step.
    const double u = frac(0.37 * i + (0.14 + 0.05 * i) * t);
    const double x = w * (0.5 + kBubbleX[std::size_t(i)]);
    const double y = h * (1 - 0.75 * u);
    const double r = 1.5 + 2.2 * u;
    Path bubble;
    bubble.addEllipse({x - r, y - r, 2 * r, 2 * r});
    gc.stroke(bubble, foam.withOpacity(0.1 + 0.35 * (1 - u)), line);
  }

  // Steam.
  const double s = 0.4 * (0.15 + 0.35 * unit(steam) + 0.3 * unit(stir));
  static constexpr std::array<double, 3> kWispX{0.22, 0.5, 0.76};
  static constexpr std::array<double, 3> kWispPhase{0, 2.1, 4.2};
  for (std::size_t i = 0; i < 3; ++i) {
    const double x = kWispX[i] * w;
    const double sway = 6 * std::sin(0.4 * t + kWispPhase[i]);
    Path wisp;
    wisp.moveTo({x, 16});
    wisp.quadTo({x - sway, 10}, {x + sway, 4});
    gc.stroke(wisp, foam.withOpacity(s), line);
  }
}

View PoolView::body() const {
  // The closures run after `body` has returned, so they hold a copy of the pool instead of `this`.
  const PoolView pool = *this;
  View scene = TimelineView(TimelineSchedule::animation(kTick), [pool](const TimelineContext& tc) {
    const double t = referenceSeconds(tc.date);
    return Canvas([pool, t](GraphicsContext& gc) { pool.draw(gc, gc.size(), t); });
  });
  const Shape basin = Shape::roundedRectangle(8);
  View outline = holding ? RoundedRectangle(8).stroke(Palette::accent.withOpacity(0.7), 1.5)
                         : RoundedRectangle(8).stroke(Palette::hairline, 1);
  return scene.background(View(deepMurky)).overlay(outline).clipShape(basin);
}

}  // namespace k72

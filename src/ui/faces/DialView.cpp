// The wireless scene's frame: the still glass, bezel, scale, numerals, ticks and band label; the needle and static.
#include "src/ui/faces/DialView.h"

#include "platform/ui/UI.h"
#include "src/dsp/DspMath.h"
#include "src/ui/faces/FaceTime.h"
#include "src/ui/faces/SceneScatter.h"
#include "src/ui/faces/SceneStroke.h"
#include "src/ui/kit/Palette.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace k72 {

using namespace ui;

namespace {

// Knobs are drawn within 0…1 whatever the rig holds; not a number reads 0.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

void tick(const GraphicsContext& gc, double x, double y0, double y1, const Color& color, double width) {
  Path p;
  p.moveTo({x, y0});
  p.lineTo({x, y1});
  gc.stroke(p, color, sceneStroke(width));
}

}  // namespace

double DialView::stationX(double n, double w) { return 18 + (n - 54) / 106 * (w - 36); }

double DialView::needleX(double w, double t) const {
  const double e = running ? 6 * unit(drift) * (0.5 * std::sin(0.5 * t) + 0.5 * std::sin(1.7 * t + 1.2)) : 0.0;
  return 18 + (w - 36) * unit(dial) + e;
}

int DialView::speckCount() const {
  const double s = unit(statik);
  if (!running || !(s > 0.02)) return 0;
  return std::clamp(saturatingInt<int>(s * 26), 0, kMaxSpecks);
}

std::uint32_t DialView::staticSeed(double t) {
  // The frame number's low 32 bits, times the golden-ratio constant, plus 84, all modulo 2^32.
  const auto frame = std::uint32_t(std::uint64_t(saturatingInt<std::int64_t>(t * 20)));
  return frame * 2654435761u + 84u;
}

void DialView::draw(const GraphicsContext& gc, Size size, double t) const {
  drawStill(gc, size);
  drawMoving(gc, size, t);
}

void DialView::drawStill(const GraphicsContext& gc, Size size) const {
  const double w = size.width, h = size.height;
  if (!std::isfinite(w) || !std::isfinite(h)) return;
  const double ys = 0.5 * h;

  // Glass and bezel.
  const Path glass = roundedRectPath({10, 14, w - 20, h - 40}, 8, CornerStyle::continuous);
  gc.fill(glass,
          RadialGradient{Gradient::evenly({lampWarm.withOpacity(0.4 * unit(glow) + 0.12), Color::rgb255(26, 16, 10)}),
                         {0.5 * w, 0.52 * h},
                         6,
                         0.6 * w,
                         GradientSpace::points});
  gc.stroke(glass, Color::rgb255(138, 106, 69, 0.8), sceneStroke(1.4));

  // Scale, numerals and ticks.
  Path scale;
  scale.moveTo({18, ys});
  scale.lineTo({w - 18, ys});
  gc.stroke(scale, bone.withOpacity(0.6), sceneStroke(1));
  TextStyle numeral;
  numeral.font = Font::monospaced(7, FontWeight::regular);
  numeral.lineLimit = 1;
  for (int n : kNumerals) {
    const double x = stationX(n, w);
    tick(gc, x, ys - 5, ys + 5, bone.withOpacity(0.7), 1);
    gc.drawText(std::to_string(n), numeral, bone.withOpacity(0.8), {x, ys - 13}, UnitPoint::center);
  }
  for (int i = 0; i <= 20; ++i) tick(gc, 18 + i * (w - 36) / 20, ys - 2.5, ys + 2.5, bone.withOpacity(0.3), 0.8);

  TextStyle band;
  band.font = Font::monospaced(8, FontWeight::semibold);
  band.lineLimit = 1;
  gc.drawText("AM", band, bone.withOpacity(0.5), {26, h - 34}, UnitPoint::center);
}

void DialView::drawMoving(const GraphicsContext& gc, Size size, double t) const {
  const double w = size.width, h = size.height;
  if (!std::isfinite(w) || !std::isfinite(h)) return;

  // Needle.
  tick(gc, needleX(w, t), 20, h - 32, Color::rgb255(201, 79, 50), 1.6);

  // Static: a new scatter every twentieth of a second, the same within it.
  SceneScatter scatter{staticSeed(t)};
  for (int i = 0, count = speckCount(); i < count; ++i) {
    const double left = 10 + (w - 20) * scatter.fraction();
    const double top = 14 + (h - 40) * scatter.fraction();
    gc.fill(Path::ellipse({left, top, 1.2, 1.2}), bone.withOpacity(0.35));
  }
}

View DialView::body() const {
  const DialView radio = *this;
  // The dial itself stays still between ticks: drawn apart from the needle and the static, a tick repaints
  // only those.
  View still = Canvas([radio](GraphicsContext& gc) { radio.drawStill(gc, gc.size()); });
  // Off, or with neither drift nor static, the needle and the static stand still: the timeline waits.
  const bool resting = !radio.running || (!(unit(radio.drift) > 0) && radio.speckCount() == 0);
  View moving = TimelineView(TimelineSchedule::animation(kTick, resting), [radio](const TimelineContext& tc) {
    const double t = referenceSeconds(tc.date);
    return Canvas([radio, t](GraphicsContext& gc) { radio.drawMoving(gc, gc.size(), t); });
  });
  return ZStack({still, moving})
      .background(View(Color::rgb255(36, 23, 16)))
      .overlay(RoundedRectangle(8).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(8));
}

}  // namespace k72

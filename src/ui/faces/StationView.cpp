// The lighthouse scene's frame: sky, stars, sea, headland, tower; the moving waves and beams; lamp and fog.
#include "src/ui/faces/StationView.h"

#include "platform/ui/UI.h"
#include "src/ui/faces/FaceTime.h"
#include "src/ui/faces/SceneScatter.h"
#include "src/ui/faces/SceneStroke.h"
#include "src/ui/kit/Palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace k72 {

using namespace ui;

namespace {

// Knobs are drawn within 0…1 whatever the rig holds; not a number reads 0.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// The places the still and moving parts share: the sea's top, the tower's foot line and top, the lamp.
struct Landmarks {
  double y0, x0, yb, yt, yl;
};

Landmarks landmarks(double w, double h) {
  const double y0 = 0.66 * h, x0 = 0.78 * w, yb = y0 - 24, yt = yb - 46;
  return {y0, x0, yb, yt, yt - 4.5};
}

}  // namespace

float StationView::turnsPerSecond() const {
  const float b = float(unit(beam));
  return 0.125f + 7.9f * b * b;
}

double StationView::beamAngle(double t) const {
  if (!running) return kParkedAngle;
  // The angle follows the absolute time, so a new BEAM moves the beam at once rather than changing its speed.
  return 2 * std::numbers::pi * t * double(turnsPerSecond());
}

double StationView::halfSpread() const { return 0.1 * unit(lens) + 0.1; }

double StationView::brightness() const { return 0.6 * unit(lens) + 0.4; }

bool StationView::foggy() const { return unit(fog) > 0.03; }

void StationView::draw(const GraphicsContext& gc, Size size, double t) const {
  drawStillUnder(gc, size);
  drawMoving(gc, size, t);
  drawStillOver(gc, size);
}

void StationView::drawStillUnder(const GraphicsContext& gc, Size size) const {
  const double w = size.width, h = size.height;
  if (!std::isfinite(w) || !std::isfinite(h)) return;
  const Landmarks at = landmarks(w, h);

  // Sky.
  gc.fill(Path::rect({0, 0, w, h}),
          LinearGradient{Gradient::evenly({Color::rgb255(20, 28, 42), Color::rgb255(39, 51, 74)}),
                         {0, 0},
                         {0, h},
                         GradientSpace::points});

  // Stars: the same 18 places on every frame.
  SceneScatter scatter{kStarSeed};
  for (int i = 0; i < kStars; ++i) {
    const double left = scatter.fraction() * w;
    const double top = scatter.fraction() * h * 0.45;
    gc.fill(Path::ellipse({left, top, 1.4, 1.4}), lamp.withOpacity(0.5));
  }

  // Sea. The waves drift over it, left of the headland (they end before 0.34 w + 6, the headland starts at
  // 0.5 w), so drawing them after the headland paints the same.
  const double y0 = at.y0;
  gc.fill(Path::rect({0, y0, w, h - y0}), Color::rgb255(14, 20, 31));

  // Headland.
  Path land;
  land.moveTo({0.55 * w, y0});
  land.quadTo({0.8 * w, y0 - 30}, {w, y0 - 26});
  land.lineTo({w, h});
  land.lineTo({0.5 * w, h});
  land.close();
  gc.fill(land, Color::rgb255(11, 15, 22));

  // Tower, gallery, lantern room and roof.
  const double x0 = at.x0, yb = at.yb, yt = at.yt;
  const Color trim = Color::rgb255(154, 164, 180);
  Path tower;
  tower.moveTo({x0 - 7, yb});
  tower.lineTo({x0 - 4, yt});
  tower.lineTo({x0 + 4, yt});
  tower.lineTo({x0 + 7, yb});
  tower.close();
  gc.fill(tower, Color::rgb255(216, 222, 232));
  gc.fill(Path::rect({x0 - 6.5, yt - 2.5, 13, 2.5}), trim);
  gc.fill(Path::rect({x0 - 4, yt - 7, 8, 5}), Color::rgb255(57, 65, 78));
  Path roof;
  roof.moveTo({x0 - 4.5, yt - 7});
  roof.lineTo({x0, yt - 11});
  roof.lineTo({x0 + 4.5, yt - 7});
  roof.close();
  gc.fill(roof, trim);
}

void StationView::drawMoving(const GraphicsContext& gc, Size size, double t) const {
  const double w = size.width, h = size.height;
  if (!std::isfinite(w) || !std::isfinite(h)) return;
  const Landmarks at = landmarks(w, h);

  // Waves.
  Path waves;
  for (int i = 0; i < 4; ++i) {
    const double d = 6 * std::sin(0.7 * t + 1.9 * i);
    const double y = at.y0 + 8 + 9 * i;
    waves.moveTo({0.12 * w + d, y});
    waves.lineTo({0.34 * w + d, y});
  }
  gc.stroke(waves, Color::rgb255(58, 74, 102, 0.5), sceneStroke(1));

  // Beams: the main one and its mirror image about the lamp's horizontal, fading out from the lamp. The far
  // colour is the lamp's own at no opacity, so the fade never darkens on its way out.
  const double x0 = at.x0, yl = at.yl;
  const double a = beamAngle(t);
  const double length = 0.9 * w, s = halfSpread(), b = brightness();
  auto beamPath = [&](double angle) {
    Path p;
    p.moveTo({x0, yl});
    p.lineTo({x0 + length * std::cos(angle - s), yl + 0.55 * length * std::sin(angle - s)});
    p.lineTo({x0 + length * std::cos(angle + s), yl + 0.55 * length * std::sin(angle + s)});
    p.close();
    return p;
  };
  auto glow = [&](double opacity) {
    return RadialGradient{Gradient::evenly({lamp.withOpacity(opacity), lamp.withOpacity(0)}),
                          {x0, yl},
                          2,
                          0.9 * length,
                          GradientSpace::points};
  };
  gc.fill(beamPath(a), glow(0.55 * b));
  gc.fill(beamPath(-a), glow(0.165 * b));
}

void StationView::drawStillOver(const GraphicsContext& gc, Size size) const {
  const double w = size.width, h = size.height;
  if (!std::isfinite(w) || !std::isfinite(h)) return;
  const Landmarks at = landmarks(w, h);

  // Lamp.
  gc.fill(Path::ellipse({at.x0 - 2.5, at.yl - 2.5, 5, 5}), lamp);

  // Fog, last, veiling everything below its top edge.
  if (foggy()) {
    const double y0 = at.y0;
    const Color mist = Color::rgb255(185, 194, 206);
    gc.fill(Path::rect({0, y0 - 22, w, h - y0 + 22}),
            LinearGradient{Gradient::evenly({mist.withOpacity(0.38 * unit(fog) + 0.05), mist.withOpacity(0.02)}),
                           {0, y0 - 22},
                           {0, h},
                           GradientSpace::points});
  }
}

View StationView::body() const {
  const StationView station = *this;
  // Only the waves and the beams move: the rest is drawn apart, under and over them, so a tick repaints the
  // moving part and takes the still drawing from its cached image.
  View under = Canvas([station](GraphicsContext& gc) { station.drawStillUnder(gc, gc.size()); });
  View moving = TimelineView(TimelineSchedule::animation(kTick), [station](const TimelineContext& tc) {
    const double t = referenceSeconds(tc.date);
    return Canvas([station, t](GraphicsContext& gc) { station.drawMoving(gc, gc.size(), t); });
  });
  View over = Canvas([station](GraphicsContext& gc) { station.drawStillOver(gc, gc.size()); });
  return ZStack({under, moving, over})
      .background(View(Color::rgb255(16, 21, 30)))
      .overlay(RoundedRectangle(8).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(8));
}

}  // namespace k72

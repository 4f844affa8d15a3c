// The hourglass scene's frame: stand, glass, sand, heap, grains and specks.
#include "src/ui/faces/GlassView.h"

#include "platform/ui/UI.h"
#include "src/dsp/DspMath.h"
#include "src/ui/faces/FaceTime.h"
#include "src/ui/faces/SceneStroke.h"
#include "src/ui/kit/Palette.h"

#include <algorithm>
#include <cmath>

namespace k72 {

using namespace ui;

namespace {

// Knobs are drawn within 0…1 whatever the rig holds; not a number reads 0.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// fmod that stays finite for a span of zero or less (a scene too low for the glass).
double wrap(double value, double span) { return span > 0 ? std::fmod(value, span) : 0.0; }

}  // namespace

int GlassView::grainCount() const { return std::min(kMaxGrains, saturatingInt<int>(14 * unit(pour)) + 4); }

int GlassView::risingCount() const {
  // Grain i rises while i < n·TURN: the count is n·TURN rounded up.
  const int n = grainCount();
  return std::clamp(saturatingInt<int>(std::ceil(n * unit(turn))), 0, n);
}

int GlassView::speckCount() const { return std::clamp(saturatingInt<int>(9 * unit(sift)), 0, kMaxSpecks); }

double GlassView::grainTop(int i, double h, double t) const {
  const double span = h / 2 - 18;
  double base = 13.7 * i;
  if (running) base += (26 + 8 * (i % 3)) * t;
  const double v = wrap(base, span);
  return i < risingCount() ? h - 18 - v : h / 2 + 4 + v;
}

void GlassView::draw(const GraphicsContext& gc, Size size, double t) const {
  const double w = size.width, h = size.height;
  if (!std::isfinite(w) || !std::isfinite(h)) return;
  const double cx = w / 2, cy = h / 2;
  auto rounded = [](double x, double y, double rw, double rh, double r) {
    return roundedRectPath({x, y, rw, rh}, r, CornerStyle::continuous);
  };

  // Stand.
  const Color post = Color::rgb255(110, 84, 48), plate = Color::rgb255(122, 90, 51);
  gc.fill(rounded(cx - 46.5, 8, 5, h - 16, 2.5), post);
  gc.fill(rounded(cx + 41.5, 8, 5, h - 16, 2.5), post);
  gc.fill(rounded(cx - 48, 6, 96, 5, 2), plate);
  gc.fill(rounded(cx - 48, h - 11, 96, 5, 2), plate);

  // Glass and rims.
  Path glass;
  glass.moveTo({cx - 34, 12});
  glass.quadTo({cx - 30, cy - 14}, {cx - 3, cy});
  glass.quadTo({cx - 30, cy + 14}, {cx - 34, h - 12});
  glass.moveTo({cx + 34, 12});
  glass.quadTo({cx + 30, cy - 14}, {cx + 3, cy});
  glass.quadTo({cx + 30, cy + 14}, {cx + 34, h - 12});
  const Color line = glassLine.withOpacity(0.75);
  gc.stroke(glass, line, sceneStroke(1.6, LineCap::round, LineJoin::miter));
  Path rims;
  rims.moveTo({cx - 34, 12});
  rims.lineTo({cx + 34, 12});
  rims.moveTo({cx - 34, h - 12});
  rims.lineTo({cx + 34, h - 12});
  gc.stroke(rims, line, sceneStroke(1.6, LineCap::butt, LineJoin::miter));

  // Upper sand, always the same shape.
  Path upper;
  upper.moveTo({cx - 20, cy - 16});
  upper.quadTo({cx, cy - 26}, {cx + 20, cy - 16});
  upper.quadTo({cx + 14, cy - 6}, {cx + 3, cy - 1});
  upper.lineTo({cx - 3, cy - 1});
  upper.quadTo({cx - 14, cy - 6}, {cx - 20, cy - 16});
  upper.close();
  gc.fill(upper, sand.withOpacity(0.85));

  // Lower heap, taller with POUR.
  Path heap;
  heap.moveTo({cx - 26, h - 13});
  heap.quadTo({cx, h - 32 - 4 * unit(pour)}, {cx + 26, h - 13});
  heap.close();
  gc.fill(heap, sand.withOpacity(0.85));

  // Grains.
  static constexpr double kOffsets[5] = {-2.2, 0, 2.2, -1.1, 1.1};
  const int n = grainCount(), rising = risingCount();
  const double d = 2.2 * unit(grain) + 1;
  for (int i = 0; i < n; ++i) {
    const double y = grainTop(i, h, t);
    gc.fill(Path::ellipse({cx + kOffsets[i % 5] - d / 2, y, d, d}), sand.withOpacity(i < rising ? 0.95 : 0.8));
  }

  // Specks, drifting whether or not the pedal runs.
  const Color speck = Color::rgb255(243, 226, 188);
  for (int j = 0, k = speckCount(); j < k; ++j) {
    const double x = cx + 8 * std::sin(2.1 * j + 1.3 * t);
    const double y = cy + 8 + wrap(19.3 * j + 40 * t, h / 2 - 26);
    gc.fill(Path::ellipse({x, y, 1.1, 1.1}), speck);
  }
}

View GlassView::body() const {
  const GlassView glass = *this;
  View scene = TimelineView(TimelineSchedule::animation(kTick), [glass](const TimelineContext& tc) {
    const double t = referenceSeconds(tc.date);
    return Canvas([glass, t](GraphicsContext& gc) { glass.draw(gc, gc.size(), t); });
  });
  return scene.background(View(Color::rgb255(42, 33, 20)))
      .clipShape(Shape::roundedRectangle(8))
      .overlay(RoundedRectangle(8).stroke(Palette::hairline, 1));
}

}  // namespace k72

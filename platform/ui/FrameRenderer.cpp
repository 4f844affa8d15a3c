// Frames kept between paints: damage from the scenes of two frames, cleared and painted again under a clip.
#include "platform/ui/FrameRenderer.h"

#include "platform/ui/CairoPainter.h"
#include "platform/ui/Runtime.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr std::size_t kMaxRects = 8;

bool overlaps(const Rect& a, const Rect& b) {
  return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

}  // namespace

std::vector<Rect> coalescedDamage(std::vector<Rect> rects, const Rect& bounds, double scale) {
  std::vector<Rect> out;
  for (Rect r : rects) {
    r = r.intersection(bounds);
    if (r.isEmpty()) continue;
    // Out to whole pixels, so that the clip has no partly covered edge pixels that would blend twice.
    double x0 = std::floor(r.minX() * scale) / scale, y0 = std::floor(r.minY() * scale) / scale;
    double x1 = std::ceil(r.maxX() * scale) / scale, y1 = std::ceil(r.maxY() * scale) / scale;
    out.push_back(Rect(x0, y0, x1 - x0, y1 - y0));
  }
  // Join overlapping or touching rectangles until none overlap.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < out.size() && !joined; ++i) {
      for (std::size_t j = i + 1; j < out.size(); ++j) {
        if (!overlaps(out[i], out[j])) continue;
        out[i] = out[i].united(out[j]);
        out.erase(out.begin() + std::ptrdiff_t(j));
        joined = true;
        break;
      }
    }
  }
  if (out.size() > kMaxRects) {
    Rect all;
    for (const Rect& r : out) all = all.united(r);
    out = {all};
  }
  return out;
}

const Image& FrameRenderer::render(Runtime& runtime, double scale) {
  runtime.update();
  ScenePainter recorder;
  runtime.paint(recorder);
  Scene scene = recorder.take();

  Size size = runtime.size();
  auto pixels = [scale](double points) {
    double px = std::ceil(points * scale - 1e-9);
    return std::isfinite(px) ? int(std::clamp(px, 0.0, 16384.0)) : 0;
  };
  int w = pixels(size.width), h = pixels(size.height);
  bool whole = !valid_ || scale != scale_ || size != size_ || image_.width != w || image_.height != h;
  Rect bounds({0, 0}, size);
  damage_ = coalescedDamage(whole ? std::vector<Rect>{bounds} : damageBetween(scene_, scene), bounds, scale);
  scene_ = std::move(scene);
  scale_ = scale;
  size_ = size;
  valid_ = true;
  if (whole) {
    image_.width = w;
    image_.height = h;
    image_.pixels.assign(std::size_t(w) * std::size_t(h), 0);
  }
  if (damage_.empty() || w == 0 || h == 0) return image_;

  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image_.pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  for (const Rect& r : damage_) cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  {
    CairoPainter painter(cr, text_);
    runtime.paint(painter, scene_, damage_);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return image_;
}

}  // namespace ui

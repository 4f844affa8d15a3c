// The Cairo/Pango painter: paths, paints, layers with opacity and blurred shadows, text, symbols, images.
#include "platform/ui/CairoPainter.h"

#include "platform/ui/Symbols.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui {

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool finite(const Path& path) {
  for (const Path::Element& e : path.elements()) {
    for (const Point& p : e.points) {
      if (!finite(p)) return false;
    }
  }
  return true;
}

bool finite(const Rect& r) { return finite(r.origin) && std::isfinite(r.width()) && std::isfinite(r.height()); }

double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

void addStops(cairo_pattern_t* pattern, const Gradient& g) {
  double last = 0;
  for (const GradientStop& s : g.stops) {
    // Stops out of order would be reordered by cairo; hold each at least at the previous location.
    last = std::max(last, clamp01(s.location));
    Color c = s.color.clamped();
    cairo_pattern_add_color_stop_rgba(pattern, last, c.red, c.green, c.blue, c.opacity);
  }
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
}

// One pass of a running-sum box blur of radius r along rows (step 1) or columns (step = stride).
void boxBlur(unsigned char* data, int count, int length, int lineStep, int step, int r, std::vector<int>& line) {
  line.resize(size_t(length));
  int width = 2 * r + 1;
  for (int i = 0; i < count; ++i) {
    unsigned char* p = data + size_t(i) * size_t(lineStep);
    for (int k = 0; k < length; ++k) line[size_t(k)] = p[size_t(k) * size_t(step)];
    int sum = 0;
    for (int k = -r; k <= r; ++k) sum += (k >= 0 && k < length) ? line[size_t(k)] : 0;
    for (int k = 0; k < length; ++k) {
      p[size_t(k) * size_t(step)] = (unsigned char)((sum + width / 2) / width);
      int out = k - r, in = k + r + 1;
      sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
    }
  }
}

// Blurs an A8 surface with three box passes each way whose widths are chosen so that together they match a
// Gaussian of deviation `sigma` pixels.
void blurAlpha(cairo_surface_t* mask, double sigma) {
  if (!(sigma > 0.3)) return;
  constexpr int passes = 3;
  double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  int upper = lower + 2;
  double m = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4.0 * lower - 4);
  int lowerCount = int(std::lround(m));
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
  int stride = cairo_image_surface_get_stride(mask);
  std::vector<int> line;
  for (int pass = 0; pass < passes; ++pass) {
    int r = ((pass < lowerCount ? lower : upper) - 1) / 2;
    if (r <= 0) continue;
    boxBlur(data, h, w, stride, 1, r, line);
    boxBlur(data, w, h, 1, stride, r, line);
  }
  cairo_surface_mark_dirty(mask);
}

}  // namespace

CairoPainter::CairoPainter(cairo_t* cr, const PangoTextMeasurer& text) : cr_(cr), text_(text) {
  cairo_save(cr_);
  frames_.push_back({});
}

CairoPainter::~CairoPainter() {
  while (frames_.size() > 1) {
    if (frames_.back().layer) {
      endLayer();
    } else {
      restore();
    }
  }
  cairo_restore(cr_);
}

Image CairoPainter::render(Size size, double scale, const PangoTextMeasurer& text,
                           const std::function<void(Painter&)>& draw) {
  auto pixels = [scale](double points) {
    double px = std::ceil(points * scale - 1e-9);
    return std::isfinite(px) ? int(std::clamp(px, 0.0, 16384.0)) : 0;
  };
  Image img;
  img.width = pixels(size.width);
  img.height = pixels(size.height);
  if (img.width == 0 || img.height == 0) {
    img.width = img.height = 0;
    return img;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  {
    CairoPainter painter(cr, text);
    draw(painter);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  img.pixels.resize(size_t(img.width) * size_t(img.height));
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < img.height; ++y) {
    std::memcpy(&img.pixels[size_t(y) * size_t(img.width)], data + size_t(y) * size_t(stride), size_t(img.width) * 4);
  }
  cairo_surface_destroy(surface);
  return img;
}

void CairoPainter::save() {
  cairo_save(cr_);
  Frame f;
  f.hidden = !visible();
  frames_.push_back(f);
}

void CairoPainter::restore() {
  if (frames_.size() <= 1 || frames_.back().layer) return;
  frames_.pop_back();
  cairo_restore(cr_);
}

void CairoPainter::concatenate(const Transform& t) {
  bool usable = t.isInvertible() && std::isfinite(t.tx) && std::isfinite(t.ty);
  if (!usable) {
    // Cairo would enter a permanent error state; a collapsed space simply shows nothing.
    frames_.back().hidden = true;
    return;
  }
  cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
  cairo_transform(cr_, &m);
}

void CairoPainter::setPath(const Path& path) {
  cairo_new_path(cr_);
  for (const Path::Element& e : path.elements()) {
    const Point* p = e.points;
    switch (e.verb) {
      case Path::Verb::move: cairo_move_to(cr_, p[0].x, p[0].y); break;
      case Path::Verb::line: cairo_line_to(cr_, p[0].x, p[0].y); break;
      case Path::Verb::quad: {
        // Cairo has only cubics: raise the degree.
        double x0, y0;
        cairo_get_current_point(cr_, &x0, &y0);
        Point c1{x0 + 2.0 / 3.0 * (p[0].x - x0), y0 + 2.0 / 3.0 * (p[0].y - y0)};
        Point c2{p[1].x + 2.0 / 3.0 * (p[0].x - p[1].x), p[1].y + 2.0 / 3.0 * (p[0].y - p[1].y)};
        cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, p[1].x, p[1].y);
        break;
      }
      case Path::Verb::cubic: cairo_curve_to(cr_, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
      case Path::Verb::close: cairo_close_path(cr_); break;
    }
  }
}

void CairoPainter::setSource(const Paint& paint, const Rect& bounds) {
  Paint p = resolved(paint, bounds);
  if (const auto* c = std::get_if<Color>(&p)) {
    Color k = c->clamped();
    cairo_set_source_rgba(cr_, k.red, k.green, k.blue, k.opacity);
    return;
  }
  cairo_pattern_t* pattern = nullptr;
  if (const auto* lin = std::get_if<LinearGradient>(&p)) {
    pattern = cairo_pattern_create_linear(lin->start.x, lin->start.y, lin->end.x, lin->end.y);
    addStops(pattern, lin->gradient);
  } else {
    const auto& rad = std::get<RadialGradient>(p);
    double r0 = std::isfinite(rad.startRadius) ? std::max(0.0, rad.startRadius) : 0.0;
    double r1 = std::isfinite(rad.endRadius) ? std::max(0.0, rad.endRadius) : 0.0;
    pattern = cairo_pattern_create_radial(rad.center.x, rad.center.y, r0, rad.center.x, rad.center.y, r1);
    addStops(pattern, rad.gradient);
  }
  if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
    cairo_set_source(cr_, pattern);
  } else {
    cairo_set_source_rgba(cr_, 0, 0, 0, 0);
  }
  cairo_pattern_destroy(pattern);
}

void CairoPainter::clip(const Path& path, FillRule rule) {
  if (!finite(path)) {
    frames_.back().hidden = true;
    return;
  }
  setPath(path);
  cairo_set_fill_rule(cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
}

void CairoPainter::fill(const Path& path, const Paint& paint, FillRule rule) {
  if (!visible() || path.isEmpty() || !finite(path)) return;
  setPath(path);
  setSource(paint, path.bounds());
  cairo_set_fill_rule(cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr_);
}

void CairoPainter::stroke(const Path& path, const Paint& paint, const StrokeStyle& style) {
  if (!visible() || path.isEmpty() || !finite(path)) return;
  if (!(style.lineWidth > 0) || !std::isfinite(style.lineWidth)) return;
  setPath(path);
  setSource(paint, path.bounds());
  cairo_set_line_width(cr_, style.lineWidth);
  cairo_set_line_cap(cr_, style.cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                          : style.cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, style.join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                           : style.join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr_, std::isfinite(style.miterLimit) ? std::max(1.0, style.miterLimit) : 10.0);
  // A dash with a negative or non-finite length, or with nothing drawn at all, strokes solid.
  bool dashUsable = !style.dash.empty();
  double total = 0;
  for (double d : style.dash) {
    if (!(d >= 0) || !std::isfinite(d)) dashUsable = false;
    total += d;
  }
  if (dashUsable && total > 0) {
    cairo_set_dash(cr_, style.dash.data(), int(style.dash.size()),
                   std::isfinite(style.dashPhase) ? style.dashPhase : 0.0);
  } else {
    cairo_set_dash(cr_, nullptr, 0, 0);
  }
  cairo_stroke(cr_);
  cairo_set_dash(cr_, nullptr, 0, 0);
}

void CairoPainter::beginLayer(const LayerStyle& style) {
  Frame f;
  f.layer = true;
  f.style = style;
  f.hidden = !visible();
  frames_.push_back(f);
  cairo_push_group(cr_);
}

void CairoPainter::endLayer() {
  if (frames_.size() <= 1 || !frames_.back().layer) return;
  Frame f = frames_.back();
  frames_.pop_back();
  cairo_pattern_t* content = cairo_pop_group(cr_);
  if (visible()) compositeLayer(content, f.style);
  cairo_pattern_destroy(content);
}

void CairoPainter::compositeLayer(cairo_pattern_t* content, const LayerStyle& style) {
  double opacity = clamp01(style.opacity);
  if (opacity <= 0) return;
  const Shadow* shadow = style.shadow ? &*style.shadow : nullptr;
  if (shadow && !(shadow->color.opacity > 0)) shadow = nullptr;
  if (!shadow) {
    cairo_set_source(cr_, content);
    cairo_paint_with_alpha(cr_, opacity);
    return;
  }
  cairo_surface_t* group = nullptr;
  cairo_pattern_get_surface(content, &group);
  cairo_surface_t* image = cairo_surface_map_to_image(group, nullptr);
  int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  double devX = 0, devY = 0;
  cairo_surface_get_device_offset(group, &devX, &devY);

  // Blur in device pixels: the radius and offset are in the current space.
  cairo_matrix_t ctm;
  cairo_get_matrix(cr_, &ctm);
  double scale = std::sqrt(std::abs(ctm.xx * ctm.yy - ctm.xy * ctm.yx));
  double radius = std::isfinite(shadow->radius) ? std::max(0.0, shadow->radius) : 0.0;
  double sigma = radius / 2 * scale;
  int margin = int(std::ceil(3 * sigma)) + 1;
  double ox = finite(shadow->offset) ? shadow->offset.x : 0, oy = finite(shadow->offset) ? shadow->offset.y : 0;
  cairo_user_to_device_distance(cr_, &ox, &oy);

  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w + 2 * margin, h + 2 * margin);
  cairo_t* mcr = cairo_create(mask);
  cairo_set_source_surface(mcr, image, margin, margin);
  cairo_paint(mcr);
  cairo_destroy(mcr);
  cairo_surface_unmap_image(group, image);
  blurAlpha(mask, sigma);

  if (opacity < 1) cairo_push_group(cr_);
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  Color c = shadow->color.clamped();
  cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.opacity);
  cairo_mask_surface(cr_, mask, -devX - margin + ox, -devY - margin + oy);
  cairo_restore(cr_);
  cairo_set_source(cr_, content);
  cairo_paint(cr_);
  if (opacity < 1) {
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, opacity);
  }
  cairo_surface_destroy(mask);
}

void CairoPainter::drawText(const TextLayout& layout, Point origin, const Paint& paint) {
  if (!visible() || !finite(origin)) return;
  if (std::holds_alternative<Color>(paint)) {
    setSource(paint, {});
    text_.draw(cr_, layout, origin);
    return;
  }
  cairo_new_path(cr_);
  text_.addToPath(cr_, layout, origin);
  setSource(paint, Rect(origin, layout.size));
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr_);
}

void CairoPainter::drawSymbol(std::string_view name, const Rect& frame, const Paint& paint, FontWeight weight) {
  if (!visible() || !finite(frame)) return;
  Symbols::draw(*this, name, frame, resolved(paint, frame), weight);
}

void CairoPainter::drawImage(const Image& image, const Rect& frame, double opacity) {
  if (!visible() || !finite(frame) || frame.isEmpty() || image.width <= 0 || image.height <= 0) return;
  if (image.pixels.size() != size_t(image.width) * size_t(image.height)) return;
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels.data())), CAIRO_FORMAT_ARGB32,
      image.width, image.height, image.width * 4);
  cairo_save(cr_);
  cairo_translate(cr_, frame.minX(), frame.minY());
  cairo_scale(cr_, frame.width() / image.width, frame.height() / image.height);
  cairo_set_source_surface(cr_, s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  // Padding keeps the edge pixels solid up to the frame instead of fading into transparency.
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr_, 0, 0, image.width, image.height);
  cairo_clip(cr_);
  cairo_paint_with_alpha(cr_, clamp01(opacity));
  cairo_restore(cr_);
  cairo_surface_destroy(s);
}

}  // namespace ui

// The Cairo/Pango painter: paths, paints, layers with opacity and blurred shadows, text, symbols, images.
#include "platform/ui/CairoPainter.h"

#include "platform/ui/Symbols.h"
#include "platform/ui/internal/Element.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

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

// One running-sum box blur of radius r down the columns of an alpha plane `h` rows high whose rows are
// `stride` bytes (a multiple of four), from `in` into `out`; outside the plane counts as transparent. Columns
// run side by side, four at a time in vector lanes, row after row, so memory is read in order.
void boxColumns(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, size_t stride, int h, int r,
                std::uint32_t* __restrict sums) {
  using U4 = std::uint32_t __attribute__((vector_size(16)));
  using B4 = std::uint8_t __attribute__((vector_size(4)));
  // Sums stay below 2^16 for radii up to 127, so a 16-bit reciprocal keeps the products in 32 bits, and an
  // average never passes 255.
  const std::uint32_t mul = (std::uint32_t(1) << 16) / std::uint32_t(2 * r + 1);
  auto bytes = [](const std::uint8_t* p) {
    B4 b;
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b, U4);
  };
  auto sum = [sums](size_t x) {
    U4 v;
    std::memcpy(&v, sums + x, sizeof v);
    return v;
  };
  auto put = [sums](size_t x, U4 v) { std::memcpy(sums + x, &v, sizeof v); };
  std::fill_n(sums, stride, 0u);
  for (int k = 0; k <= r && k < h; ++k) {
    const std::uint8_t* src = in + size_t(k) * stride;
    for (size_t x = 0; x < stride; x += 4) put(x, sum(x) + bytes(src + x));
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* dst = out + size_t(y) * stride;
    for (size_t x = 0; x < stride; x += 4) {
      const B4 average = __builtin_convertvector((sum(x) * mul + 32768) >> 16, B4);
      std::memcpy(dst + x, &average, sizeof average);
    }
    if (y + r + 1 < h) {
      const std::uint8_t* add = in + size_t(y + r + 1) * stride;
      for (size_t x = 0; x < stride; x += 4) put(x, sum(x) + bytes(add + x));
    }
    if (y - r >= 0) {
      const std::uint8_t* sub = in + size_t(y - r) * stride;
      for (size_t x = 0; x < stride; x += 4) put(x, sum(x) - bytes(sub + x));
    }
  }
}

// The w × h plane `in` (rows `inStride` bytes) turned on its diagonal into the h × w plane `out` (rows
// `outStride` bytes).
void transpose(const std::uint8_t* __restrict in, size_t inStride, std::uint8_t* __restrict out, size_t outStride,
               int w, int h) {
  constexpr int kBlock = 16;
  for (int y0 = 0; y0 < h; y0 += kBlock) {
    for (int x0 = 0; x0 < w; x0 += kBlock) {
      for (int y = y0; y < std::min(h, y0 + kBlock); ++y) {
        for (int x = x0; x < std::min(w, x0 + kBlock); ++x) {
          out[size_t(x) * outStride + size_t(y)] = in[size_t(y) * inStride + size_t(x)];
        }
      }
    }
  }
}

// Blurs an A8 surface with three box passes each way whose widths are chosen so that together they match a
// Gaussian of deviation `sigma` pixels. The passes down the columns run first; the plane is then turned so
// that the passes along the rows run down columns too.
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
  const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
  const size_t stride = size_t(cairo_image_surface_get_stride(mask));
  // Rows padded to whole vector lanes, across and (once turned) down.
  const size_t across = (size_t(w) + 3) / 4 * 4, down = (size_t(h) + 3) / 4 * 4;
  std::vector<std::uint8_t> a(across * down, 0), b(a.size(), 0);
  std::vector<std::uint32_t> sums(std::max(across, down));
  for (int y = 0; y < h; ++y) std::memcpy(&a[size_t(y) * across], data + size_t(y) * stride, size_t(w));
  auto blurColumns = [&](size_t rowBytes, int rows) {
    for (int pass = 0; pass < passes; ++pass) {
      int r = std::min(127, ((pass < lowerCount ? lower : upper) - 1) / 2);
      if (r <= 0) continue;
      boxColumns(a.data(), b.data(), rowBytes, rows, r, sums.data());
      std::swap(a, b);
    }
  };
  blurColumns(across, h);
  transpose(a.data(), across, b.data(), down, w, h);
  std::swap(a, b);
  blurColumns(down, w);
  transpose(a.data(), down, b.data(), across, h, w);
  for (int y = 0; y < h; ++y) std::memcpy(data + size_t(y) * stride, &b[size_t(y) * across], size_t(w));
  cairo_surface_mark_dirty(mask);
}

// Whether the segment (x0, y0)–(x1, y1) touches the box [bx0, bx1] × [by0, by1] (clipped as Liang and Barsky do).
bool segmentMeetsBox(const std::array<double, 4>& s, double bx0, double by0, double bx1, double by1) {
  const double dx = s[2] - s[0], dy = s[3] - s[1];
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s[0] - bx0, bx1 - s[0], s[1] - by0, by1 - s[1]};
  double t0 = 0, t1 = 1;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

// The device pixels covering the user-space box [x0, x1] × [y0, y1] under the current transform.
PixelRect deviceCovering(cairo_t* cr, double x0, double y0, double x1, double y1) {
  double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    minX = std::min(minX, xs[i]);
    minY = std::min(minY, ys[i]);
    maxX = std::max(maxX, xs[i]);
    maxY = std::max(maxY, ys[i]);
  }
  return PixelRect::covering(minX, minY, maxX, maxY);
}

// Where an image drawn into `frame` lands, as the device pixel of its top left corner, when it lands one
// pixel to a pixel on whole pixels; none otherwise. A cached layer drawn back where it was made lands so,
// though the scales and place it is given are one and whole only within rounding.
std::optional<std::pair<int, int>> wholePixelPlace(cairo_t* cr, const Image& image, const Rect& frame) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double sx = m.xx * frame.width() / image.width, sy = m.yy * frame.height() / image.height;
  double x = frame.minX(), y = frame.minY();
  cairo_user_to_device(cr, &x, &y);
  auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
  if (!near(sx, 1) || !near(sy, 1) || !near(m.xy, 0) || !near(m.yx, 0) || !near(x, std::round(x)) ||
      !near(y, std::round(y))) {
    return std::nullopt;
  }
  return std::pair{int(std::round(x)), int(std::round(y))};
}

// The clip's bounding box in device pixels; none when the clip is unbounded (a layer's recording without a
// clip of its own reports infinite extents, which no transform can map).
std::optional<PixelRect> deviceClip(cairo_t* cr) {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return std::nullopt;
  return deviceCovering(cr, x0, y0, x1, y1);
}

// Plays `area` of a recording into a new image, with `margin` pixels of room around it.
cairo_surface_t* rasterise(cairo_surface_t* recording, const PixelRect& area, cairo_format_t format, int margin) {
  cairo_surface_t* img = cairo_image_surface_create(format, area.w + 2 * margin, area.h + 2 * margin);
  cairo_t* cr = cairo_create(img);
  cairo_set_source_surface(cr, recording, margin - area.x, margin - area.y);
  cairo_paint(cr);
  cairo_destroy(cr);
  return img;
}

// The alpha channel of an ARGB32 image as an A8 image of the same size.
cairo_surface_t* alphaOf(cairo_surface_t* argb) {
  cairo_surface_flush(argb);
  int w = cairo_image_surface_get_width(argb), h = cairo_image_surface_get_height(argb);
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_surface_flush(mask);
  const unsigned char* from = cairo_image_surface_get_data(argb);
  unsigned char* to = cairo_image_surface_get_data(mask);
  int fromStride = cairo_image_surface_get_stride(argb), toStride = cairo_image_surface_get_stride(mask);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(from + size_t(y) * size_t(fromStride));
    unsigned char* out = to + size_t(y) * size_t(toStride);
    for (int x = 0; x < w; ++x) out[x] = static_cast<unsigned char>(row[x] >> 24);
  }
  cairo_surface_mark_dirty(mask);
  return mask;
}

// Paints `area` of a recording, offset by (dx, dy), into `cr` at the identity transform.
void paintRecording(cairo_t* cr, cairo_surface_t* recording, const PixelRect& area, double dx, double dy,
                    double alpha = 1) {
  cairo_save(cr);
  cairo_rectangle(cr, area.x + dx, area.y + dy, area.w, area.h);
  cairo_clip(cr);
  cairo_set_source_surface(cr, recording, dx, dy);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// A gradient's colours by position, as cairo's padded gradients give them: interpolated unpremultiplied
// between stops, then premultiplied, with the ends held.
class GradientRamp {
 public:
  explicit GradientRamp(const Gradient& g) {
    double last = 0;
    for (const GradientStop& s : g.stops) {
      last = std::max(last, clamp01(s.location));
      stops_.emplace_back(last, s.color.clamped());
      opaque_ = opaque_ && byte(s.color.clamped().opacity) == 255;
    }
    if (stops_.empty()) opaque_ = false;
  }

  bool opaque() const { return opaque_; }

  // The premultiplied ARGB word at position t (0 … 1; outside, the ends hold).
  std::uint32_t at(double t) const {
    Color c = stops_.empty() ? Color::clear() : stops_.front().second;
    for (size_t k = 0; k < stops_.size(); ++k) {
      if (stops_[k].first > t) break;
      c = stops_[k].second;
      if (k + 1 < stops_.size() && stops_[k + 1].first > t) {
        double f = (t - stops_[k].first) / (stops_[k + 1].first - stops_[k].first);
        const Color& n = stops_[k + 1].second;
        c = {c.red + (n.red - c.red) * f, c.green + (n.green - c.green) * f, c.blue + (n.blue - c.blue) * f,
             c.opacity + (n.opacity - c.opacity) * f};
      }
    }
    return byte(c.opacity) << 24 | byte(c.red * c.opacity) << 16 | byte(c.green * c.opacity) << 8 |
           byte(c.blue * c.opacity);
  }

 private:
  static std::uint32_t byte(double v) { return std::uint32_t(std::clamp(v * 255 + 0.5, 0.0, 255.0)); }
  std::vector<std::pair<double, Color>> stops_;
  bool opaque_ = true;
};

// A new image for `area` of device space, RGB24 when every pixel will be opaque.
cairo_surface_t* gradientImage(const PixelRect& area, bool opaque, unsigned char*& data, int& stride) {
  cairo_surface_t* img = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, area.w, area.h);
  cairo_surface_flush(img);
  data = cairo_image_surface_get_data(img);
  stride = cairo_image_surface_get_stride(img);
  return img;
}

// A radial gradient between two circles about one centre, rasterised here rather than by pixman, whose
// general two-circle solver costs many times more per pixel: the distance from the centre picks the colour
// from a table of the gradient.
class ConcentricGradient {
 public:
  ConcentricGradient(const Gradient& g, double r0, double r1) : r0_(r0), perUnit_(1 / (r1 - r0)) {
    GradientRamp ramp(g);
    for (int i = 0; i < kEntries; ++i) table_[size_t(i)] = ramp.at(double(i) / (kEntries - 1));
    opaque_ = ramp.opaque();
  }

  // Fills `area` of device space into a new image; `toUser` maps device points to the gradient's space.
  cairo_surface_t* rasterise(const PixelRect& area, const cairo_matrix_t& toUser, Point center) const {
    unsigned char* data;
    int stride;
    cairo_surface_t* img = gradientImage(area, opaque_, data, stride);
    const float scale = float(perUnit_ * (kEntries - 1)), offset = float(-r0_ * perUnit_ * (kEntries - 1));
    const float du = float(toUser.xx), dv = float(toUser.yx);
    for (int y = 0; y < area.h; ++y) {
      // Pixel centres, relative to the gradient's centre.
      double px = area.x + 0.5, py = area.y + y + 0.5;
      float u = float(toUser.xx * px + toUser.xy * py + toUser.x0 - center.x);
      float v = float(toUser.yx * px + toUser.yy * py + toUser.y0 - center.y);
      auto* row = reinterpret_cast<std::uint32_t*>(data + size_t(y) * size_t(stride));
      for (int x0 = 0; x0 < area.w; x0 += kChunk) {
        // A fixed-length run of table indices (the compiler turns it into vector code), then the look-ups.
        std::array<std::int32_t, kChunk> index;
        for (int k = 0; k < kChunk; ++k) {
          float uu = u + du * float(x0 + k), vv = v + dv * float(x0 + k);
          float i = std::sqrt(uu * uu + vv * vv) * scale + offset + 0.5f;
          i = i > 0.0f ? i : 0.0f;
          i = i < float(kEntries - 1) ? i : float(kEntries - 1);
          index[size_t(k)] = std::int32_t(i);
        }
        for (int k = 0, n = std::min(kChunk, area.w - x0); k < n; ++k) row[x0 + k] = table_[size_t(index[size_t(k)])];
      }
    }
    cairo_surface_mark_dirty(img);
    return img;
  }

 private:
  static constexpr int kEntries = 2048;
  static constexpr int kChunk = 64;
  double r0_, perUnit_;
  bool opaque_ = true;
  std::array<std::uint32_t, kEntries> table_{};
};

// A linear gradient rasterised here: pixman's general path for gradient sources costs far more per fill
// than the pixels themselves, which shows on many small gradient fills (bars, meters). The position along
// the gradient is affine in device pixels, t = a·x + b·y + c at pixel centres, so a gradient that runs along
// the device's rows or columns costs one colour per row or per column.
class LinearRamp {
 public:
  LinearRamp(const Gradient& g, double a, double b, double c) : ramp_(g), a_(a), b_(b), c_(c) {}

  cairo_surface_t* rasterise(const PixelRect& area) const {
    unsigned char* data;
    int stride;
    cairo_surface_t* img = gradientImage(area, ramp_.opaque(), data, stride);
    auto row = [&](int y) { return reinterpret_cast<std::uint32_t*>(data + size_t(y) * size_t(stride)); };
    const double cx = area.x + 0.5, cy = area.y + 0.5;
    if (a_ == 0) {
      for (int y = 0; y < area.h; ++y) std::fill_n(row(y), area.w, ramp_.at(b_ * (cy + y) + c_));
    } else if (b_ == 0) {
      for (int x = 0; x < area.w; ++x) row(0)[x] = ramp_.at(a_ * (cx + x) + c_);
      for (int y = 1; y < area.h; ++y) std::memcpy(row(y), row(0), size_t(area.w) * 4);
    } else {
      for (int y = 0; y < area.h; ++y) {
        std::uint32_t* r = row(y);
        for (int x = 0; x < area.w; ++x) r[x] = ramp_.at(a_ * (cx + x) + b_ * (cy + y) + c_);
      }
    }
    cairo_surface_mark_dirty(img);
    return img;
  }

 private:
  GradientRamp ramp_;
  double a_, b_, c_;
};

}  // namespace

CairoPainter::CairoPainter(cairo_t* cr, const PangoTextMeasurer& text) : cr_(cr), text_(text) {
  cairo_save(cr_);
  frames_.push_back({});
  constexpr int kMaxBase = 64;
  cairo_identity_matrix(cr_);
  cairo_rectangle_list_t* rects = cairo_copy_clip_rectangle_list(cr_);
  if (rects->status == CAIRO_STATUS_SUCCESS && rects->num_rectangles > 0 && rects->num_rectangles <= kMaxBase) {
    base_.assign(rects->rectangles, rects->rectangles + rects->num_rectangles);
    frames_.back().held = allBase();
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const cairo_rectangle_t& b : base_) {
      x0 = std::min(x0, b.x);
      y0 = std::min(y0, b.y);
      x1 = std::max(x1, b.x + b.width);
      y1 = std::max(y1, b.y + b.height);
    }
    baseBounds_ = PixelRect::covering(x0, y0, x1, y1);
  }
  cairo_rectangle_list_destroy(rects);
  cairo_restore(cr_);
  cairo_save(cr_);
}

CairoPainter::~CairoPainter() {
  flushPending();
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
  Image img;
  renderInto(img, size, scale, text, draw);
  return img;
}

void CairoPainter::renderInto(Image& image, Size size, double scale, const PangoTextMeasurer& text,
                              const std::function<void(Painter&)>& draw) {
  int w = devicePixels(size.width, scale), h = devicePixels(size.height, scale);
  if (w == 0 || h == 0) {
    image = {};
    return;
  }
  image.width = w;
  image.height = h;
  // Cairo draws straight into the image's words: ARGB32 rows need no padding.
  image.pixels.assign(size_t(w) * size_t(h), 0);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  {
    CairoPainter painter(cr, text);
    draw(painter);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

void CairoPainter::save() {
  cairo_save(cr_);
  Frame f;
  f.hidden = !visible();
  f.held = frames_.back().held;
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
      case Path::Verb::move:
        cairo_move_to(cr_, p[0].x, p[0].y);
        break;
      case Path::Verb::line:
        cairo_line_to(cr_, p[0].x, p[0].y);
        break;
      case Path::Verb::quad: {
        // Cairo has only cubics: raise the degree.
        double x0, y0;
        cairo_get_current_point(cr_, &x0, &y0);
        Point c1{x0 + 2.0 / 3.0 * (p[0].x - x0), y0 + 2.0 / 3.0 * (p[0].y - y0)};
        Point c2{p[1].x + 2.0 / 3.0 * (p[0].x - p[1].x), p[1].y + 2.0 / 3.0 * (p[0].y - p[1].y)};
        cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, p[1].x, p[1].y);
        break;
      }
      case Path::Verb::cubic:
        cairo_curve_to(cr_, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
      case Path::Verb::close:
        cairo_close_path(cr_);
        break;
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
  Frame& f = frames_.back();
  f.held = baseInPath(f.held);
  // A shape that holds every base rectangle whole shows exactly what the base clip already shows: it is left
  // out, so that cairo does not intersect each drawing under it with the shape's outline.
  if (onBase()) {
    cairo_new_path(cr_);
    return;
  }
  cairo_clip(cr_);
}

namespace {

// The current path's outline in device pixels, flattened, each subpath closed (as filling closes it); none past
// `limit` segments.
std::optional<std::vector<std::array<double, 4>>> deviceOutline(cairo_t* cr, std::size_t limit) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_path_t* flat = cairo_copy_path_flat(cr);
  cairo_restore(cr);
  std::vector<std::array<double, 4>> segments;
  double startX = 0, startY = 0, x = 0, y = 0;
  bool open = false;
  auto closeSubpath = [&] {
    if (open && (x != startX || y != startY)) segments.push_back({x, y, startX, startY});
    x = startX;
    y = startY;
    open = false;
  };
  for (int i = 0; i < flat->num_data && segments.size() <= limit; i += flat->data[i].header.length) {
    const cairo_path_data_t& d = flat->data[i];
    if (d.header.type == CAIRO_PATH_MOVE_TO) {
      closeSubpath();
      startX = x = flat->data[i + 1].point.x;
      startY = y = flat->data[i + 1].point.y;
      open = true;
    } else if (d.header.type == CAIRO_PATH_LINE_TO) {
      segments.push_back({x, y, flat->data[i + 1].point.x, flat->data[i + 1].point.y});
      x = flat->data[i + 1].point.x;
      y = flat->data[i + 1].point.y;
    } else if (d.header.type == CAIRO_PATH_CLOSE_PATH) {
      closeSubpath();
      open = true;
    }
  }
  closeSubpath();
  const bool ok = flat->status == CAIRO_STATUS_SUCCESS && segments.size() <= limit;
  cairo_path_destroy(flat);
  if (!ok) return std::nullopt;
  return segments;
}

constexpr std::size_t kMaxOutlineSegments = 512;

}  // namespace

std::uint64_t CairoPainter::allBase() const {
  return base_.size() >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << base_.size()) - 1;
}

bool CairoPainter::onBase() const { return !base_.empty() && frames_.back().held == allBase(); }

std::uint64_t CairoPainter::baseInPath(std::uint64_t which) {
  constexpr double kMargin = 0.25;  // beyond the rasteriser's flattening of curves (a tenth of a pixel)
  which &= allBase();
  if (which == 0) return 0;
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  // Cheap refusal first: only rectangles inside the outline's extents can be inside it.
  double px0, py0, px1, py1;
  cairo_path_extents(cr_, &px0, &py0, &px1, &py1);
  double bx0 = INFINITY, by0 = INFINITY, bx1 = -INFINITY, by1 = -INFINITY;
  for (size_t r = 0; r < base_.size(); ++r) {
    const cairo_rectangle_t& b = base_[r];
    if (!(which >> r & 1)) continue;
    if (px0 <= b.x - kMargin && py0 <= b.y - kMargin && px1 >= b.x + b.width + kMargin &&
        py1 >= b.y + b.height + kMargin) {
      bx0 = std::min(bx0, b.x - kMargin);
      by0 = std::min(by0, b.y - kMargin);
      bx1 = std::max(bx1, b.x + b.width + kMargin);
      by1 = std::max(by1, b.y + b.height + kMargin);
    } else {
      which &= ~(std::uint64_t(1) << r);
    }
  }
  if (which != 0) {
    std::optional<std::vector<std::array<double, 4>>> segments = deviceOutline(cr_, kMaxOutlineSegments);
    if (!segments) {
      which = 0;
    } else {
      // Only the segments that come near those rectangles' extents can meet one of them.
      std::erase_if(*segments, [&](const auto& seg) { return !segmentMeetsBox(seg, bx0, by0, bx1, by1); });
    }
    // A rectangle lies inside when no edge of the outline comes near it and its centre is inside.
    for (size_t r = 0; r < base_.size() && which != 0; ++r) {
      if (!(which >> r & 1)) continue;
      const cairo_rectangle_t& b = base_[r];
      const double x0 = b.x - kMargin, y0 = b.y - kMargin, x1 = b.x + b.width + kMargin, y1 = b.y + b.height + kMargin;
      const bool near = std::any_of(segments->begin(), segments->end(),
                                    [&](const auto& seg) { return segmentMeetsBox(seg, x0, y0, x1, y1); });
      if (near || !cairo_in_fill(cr_, b.x + b.width / 2, b.y + b.height / 2)) which &= ~(std::uint64_t(1) << r);
    }
  }
  cairo_restore(cr_);
  return which;
}

bool CairoPainter::cullsAgainstBase() const {
  if (base_.empty()) return false;
  // A layer that records may cast a shadow from anywhere onto the rectangles.
  for (const Frame& f : frames_) {
    if (f.layer && !f.direct) return false;
  }
  return true;
}

bool CairoPainter::missesBase(const PixelRect& r) const {
  if (!cullsAgainstBase()) return false;
  for (const cairo_rectangle_t& b : base_) {
    if (r.x < b.x + b.width && b.x < r.x + r.w && r.y < b.y + b.height && b.y < r.y + r.h) return false;
  }
  return true;
}

bool CairoPainter::outlineMissesBase(double reach) {
  if (!cullsAgainstBase()) return false;
  std::optional<std::vector<std::array<double, 4>>> segments = deviceOutline(cr_, kMaxOutlineSegments);
  if (!segments) return false;
  for (const cairo_rectangle_t& b : base_) {
    for (const auto& seg : *segments) {
      if (segmentMeetsBox(seg, b.x - reach, b.y - reach, b.x + b.width + reach, b.y + b.height + reach)) return false;
    }
  }
  return true;
}

void CairoPainter::clipToBase(std::uint64_t which) {
  cairo_identity_matrix(cr_);
  cairo_reset_clip(cr_);
  cairo_new_path(cr_);
  for (size_t r = 0; r < base_.size(); ++r) {
    const cairo_rectangle_t& b = base_[r];
    if (which >> r & 1) cairo_rectangle(cr_, b.x, b.y, b.width, b.height);
  }
  cairo_clip(cr_);
}

void CairoPainter::fill(const Path& path, const Paint& paint, FillRule rule) {
  if (!visible() || path.isEmpty() || !finite(path)) {
    flushPending();
    return;
  }
  // A fill that lies wholly between the base rectangles shows nothing (cairo culls only against their bounds).
  const Rect pb = path.bounds();
  if (missesBase(deviceCovering(cr_, pb.minX(), pb.minY(), pb.maxX(), pb.maxY()))) return;
  Paint p = resolved(paint, pb);
  auto setFill = [&] {
    setPath(path);
    cairo_set_fill_rule(cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  };
  setFill();
  if (pending_) {
    // An opaque colour hides the kept image waiting under it in the base rectangles it covers whole, inside
    // every clip in force (a panel's own background over a cached backdrop): the image is copied only into the
    // others, if any.
    const Color* c = std::get_if<Color>(&p);
    const std::uint64_t hidden = c && c->clamped().opacity >= 1 ? baseInPath(frames_.back().held) : 0;
    if (!base_.empty() && hidden == allBase()) {
      pending_.reset();
    } else {
      flushPending(~hidden);  // (which leaves no path)
      setFill();
    }
  }
  if (const auto* rad = std::get_if<RadialGradient>(&p)) {
    if (fillRadial(*rad, path.bounds())) return;
  } else if (const auto* lin = std::get_if<LinearGradient>(&p)) {
    if (fillLinear(*lin, path.bounds())) return;
  }
  setSource(p, path.bounds());
  cairo_fill(cr_);
}

std::optional<PixelRect> CairoPainter::fillArea(const Rect& bounds) {
  // The path's bounds (tight around its curves) in device pixels: cheaper than cairo's fill extents, which
  // tessellate the path, and never smaller.
  PixelRect area =
      deviceCovering(cr_, bounds.minX(), bounds.minY(), bounds.maxX(), bounds.maxY()).intersected(clipBounds());
  if (area.empty()) {
    cairo_new_path(cr_);
    return std::nullopt;
  }
  return area;
}

template <typename Rasterise>
void CairoPainter::fillWithImages(const PixelRect& area, const Rasterise& rasterise) {
  // The path is kept in device space, so the source can be placed in pixels. Bands of rows keep each
  // rasterised piece small enough to stay in cache.
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_path_t* outline = area.h > 65536 / area.w ? cairo_copy_path(cr_) : nullptr;
  const int rows = std::clamp(65536 / area.w, 1, area.h);
  for (int top = area.y; top < area.y + area.h; top += rows) {
    PixelRect band{area.x, top, area.w, std::min(rows, area.y + area.h - top)};
    cairo_surface_t* img = rasterise(band);
    cairo_save(cr_);
    if (outline) {
      cairo_new_path(cr_);
      cairo_rectangle(cr_, band.x, band.y, band.w, band.h);
      cairo_clip(cr_);
      cairo_append_path(cr_, outline);
    }
    cairo_set_source_surface(cr_, img, band.x, band.y);
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(img);
  }
  if (outline) cairo_path_destroy(outline);
  cairo_new_path(cr_);
  cairo_restore(cr_);
}

bool CairoPainter::fillRadial(const RadialGradient& rad, const Rect& bounds) {
  double r0 = std::isfinite(rad.startRadius) ? std::max(0.0, rad.startRadius) : 0.0;
  double r1 = std::isfinite(rad.endRadius) ? std::max(0.0, rad.endRadius) : 0.0;
  cairo_matrix_t toUser;
  cairo_get_matrix(cr_, &toUser);
  if (!(r1 > r0) || !finite(rad.center) || cairo_matrix_invert(&toUser) != CAIRO_STATUS_SUCCESS) return false;
  std::optional<PixelRect> area = fillArea(bounds);
  if (!area) return true;
  ConcentricGradient gradient(rad.gradient, r0, r1);
  fillWithImages(*area, [&](const PixelRect& band) { return gradient.rasterise(band, toUser, rad.center); });
  return true;
}

bool CairoPainter::fillLinear(const LinearGradient& lin, const Rect& bounds) {
  cairo_matrix_t toUser;
  cairo_get_matrix(cr_, &toUser);
  const double dx = lin.end.x - lin.start.x, dy = lin.end.y - lin.start.y, length2 = dx * dx + dy * dy;
  if (!(length2 > 0) || !std::isfinite(length2) || !finite(lin.start) ||
      cairo_matrix_invert(&toUser) != CAIRO_STATUS_SUCCESS) {
    return false;
  }
  // t at a device point: the user point it maps to, projected on the gradient's axis.
  double a = (toUser.xx * dx + toUser.yx * dy) / length2;
  double b = (toUser.xy * dx + toUser.yy * dy) / length2;
  double c = ((toUser.x0 - lin.start.x) * dx + (toUser.y0 - lin.start.y) * dy) / length2;
  // Within rounding of an axis, the gradient runs along it (a rotation by a right angle leaves ~1e-17).
  if (std::abs(a) < 1e-12) a = 0;
  if (std::abs(b) < 1e-12) b = 0;
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return false;
  std::optional<PixelRect> area = fillArea(bounds);
  if (!area) return true;
  LinearRamp ramp(lin.gradient, a, b, c);
  fillWithImages(*area, [&](const PixelRect& band) { return ramp.rasterise(band); });
  return true;
}

void CairoPainter::stroke(const Path& path, const Paint& paint, const StrokeStyle& style) {
  if (!visible() || path.isEmpty() || !finite(path) || !(style.lineWidth > 0) || !std::isfinite(style.lineWidth)) {
    flushPending();
    return;
  }
  // A stroke that reaches no base rectangle, by as far as it can ink past its path and a pixel of antialiasing,
  // shows nothing: a panel's border while only its inside changes.
  const double reach = strokeReach(path, style);
  const Rect pb = path.bounds();
  if (missesBase(deviceCovering(cr_, pb.minX() - reach, pb.minY() - reach, pb.maxX() + reach, pb.maxY() + reach)))
    return;
  flushPending();
  setPath(path);
  if (cullsAgainstBase()) {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // The user-to-device scale is at most the matrix's Frobenius norm.
    const double scale = std::sqrt(m.xx * m.xx + m.xy * m.xy + m.yx * m.yx + m.yy * m.yy);
    if (std::isfinite(scale) && outlineMissesBase(reach * scale + 1)) {
      cairo_new_path(cr_);
      return;
    }
  }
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

PixelRect CairoPainter::clipBounds() const {
  // Inside a layer the clip is the layer's own (if any) within what the target around the layer shows.
  const Frame* layer = nullptr;
  for (auto it = frames_.rbegin(); it != frames_.rend() && !layer; ++it) {
    if (it->layer && !it->direct) layer = &*it;
  }
  std::optional<PixelRect> own = deviceClip(cr_);
  if (!layer) return own.value_or(PixelRect{});
  return own ? own->intersected(layer->bound) : layer->bound;
}

void CairoPainter::beginLayer(const LayerStyle& style) {
  flushPending();
  Frame f;
  f.layer = true;
  f.style = style;
  f.hidden = !visible();
  if (style.opacity >= 1 && !(style.shadow && style.shadow->color.opacity > 0)) {
    f.direct = true;
    f.held = frames_.back().held;
    cairo_save(cr_);
    frames_.push_back(f);
    return;
  }
  f.parent = cr_;
  f.bound = clipBounds();
  // An unbounded recording in the parent's device space: same transform, no clip of its own (the parent's
  // clip applies when the layer is composited).
  f.recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* rc = cairo_create(f.recording);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  cairo_set_matrix(rc, &m);
  frames_.push_back(f);
  cr_ = rc;
}

void CairoPainter::endLayer() {
  flushPending();
  if (frames_.size() <= 1 || !frames_.back().layer) return;
  Frame f = frames_.back();
  frames_.pop_back();
  if (f.direct) {
    cairo_restore(cr_);
    return;
  }
  cairo_destroy(cr_);
  cr_ = f.parent;
  if (visible()) compositeLayer(f.recording, f.style);
  cairo_surface_destroy(f.recording);
}

void CairoPainter::compositeLayer(cairo_surface_t* recording, const LayerStyle& style) {
  double opacity = clamp01(style.opacity);
  if (opacity <= 0) return;
  double ix, iy, iw, ih;
  cairo_recording_surface_ink_extents(recording, &ix, &iy, &iw, &ih);
  PixelRect ink = PixelRect::covering(ix, iy, ix + iw, iy + ih);
  PixelRect clip = clipBounds();
  PixelRect content = ink.intersected(clip);
  const Shadow* shadow = style.shadow && style.shadow->color.opacity > 0 ? &*style.shadow : nullptr;

  PixelRect out = content;
  PixelRect source, cast;
  int margin = 0;
  double sigma = 0, ox = 0, oy = 0;
  if (shadow) {
    // Blur in device pixels: the radius and offset are given in the current space.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    double scale = std::sqrt(std::abs(ctm.xx * ctm.yy - ctm.xy * ctm.yx));
    double radius = std::isfinite(shadow->radius) ? std::max(0.0, shadow->radius) : 0.0;
    sigma = radius / 2 * scale;
    margin = int(std::ceil(3 * sigma)) + 1;
    if (finite(shadow->offset)) {
      ox = shadow->offset.x;
      oy = shadow->offset.y;
      cairo_user_to_device_distance(cr_, &ox, &oy);
    }
    // Where the shadow can land inside the clip, and the part of the ink that can cast it there.
    cast = ink.moved(ox, oy).expanded(margin).intersected(clip);
    source = cast.moved(-ox, -oy).expanded(margin).intersected(ink);
    out = content.united(cast);
  }
  if (out.empty()) return;

  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_rectangle(cr_, out.x, out.y, out.w, out.h);
  cairo_clip(cr_);
  if (!shadow) {
    paintRecording(cr_, recording, out, 0, 0, opacity);
    cairo_restore(cr_);
    return;
  }
  // From here on only images are composited: under shapes that hold the frame's damage whole, the damage
  // alone clips them to the same pixels.
  if (onBase()) {
    clipToBase();
    cairo_rectangle(cr_, out.x, out.y, out.w, out.h);
    cairo_clip(cr_);
  }
  // With an opacity, shadow and content go into one image first, so that it applies to them together;
  // without, they go straight onto the target.
  cairo_surface_t* img = opacity < 1 ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.w, out.h) : nullptr;
  cairo_t* dst = img ? cairo_create(img) : cr_;
  double dx = img ? -out.x : 0, dy = img ? -out.y : 0;
  // The recording is played once, into an image that serves both the shadow's mask and the content.
  PixelRect area = source.united(content);
  cairo_surface_t* drawn = rasterise(recording, area, CAIRO_FORMAT_ARGB32, margin);
  double left = area.x - margin, top = area.y - margin;
  if (!source.empty()) {
    cairo_surface_t* mask = alphaOf(drawn);
    blurAlpha(mask, sigma);
    Color c = shadow->color.clamped();
    cairo_set_source_rgba(dst, c.red, c.green, c.blue, c.opacity);
    cairo_mask_surface(dst, mask, left + ox + dx, top + oy + dy);
    cairo_surface_destroy(mask);
  }
  if (!content.empty()) {
    cairo_save(dst);
    cairo_rectangle(dst, content.x + dx, content.y + dy, content.w, content.h);
    cairo_clip(dst);
    cairo_set_source_surface(dst, drawn, left + dx, top + dy);
    cairo_paint(dst);
    cairo_restore(dst);
  }
  cairo_surface_destroy(drawn);
  if (img) {
    cairo_destroy(dst);
    cairo_set_source_surface(cr_, img, out.x, out.y);
    cairo_paint_with_alpha(cr_, opacity);
    cairo_surface_destroy(img);
  }
  cairo_restore(cr_);
}

void CairoPainter::drawText(const TextLayout& layout, Point origin, const Paint& paint) {
  if (!visible() || !finite(origin)) {
    flushPending();
    return;
  }
  // A text far from every base rectangle shows nothing (its glyphs may overhang its box by a little).
  const double w = layout.size.width, h = layout.size.height;
  if (std::isfinite(w) && std::isfinite(h) &&
      missesBase(deviceCovering(cr_, origin.x - h - 1, origin.y - h - 1, origin.x + w + h + 1, origin.y + 2 * h + 1)))
    return;
  flushPending();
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
  flushPending();
  if (!visible() || !finite(frame) || frame.isEmpty() || image.width <= 0 || image.height <= 0) return;
  if (image.pixels.size() != size_t(image.width) * size_t(image.height)) return;
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels.data())), CAIRO_FORMAT_ARGB32,
      image.width, image.height, image.width * 4);
  // An image that lands one pixel to a pixel on whole pixels is copied there: cairo would otherwise resample
  // it through the transform, at many times the cost, for the same pixels.
  const std::optional<std::pair<int, int>> place = wholePixelPlace(cr_, image, frame);
  const bool aligned = place.has_value();
  cairo_save(cr_);
  if (place) {
    cairo_identity_matrix(cr_);
    // Where the clip is a frame's damage inside shapes that hold it whole, the copy is clipped to the damage
    // alone: the same pixels without a mask of the shapes.
    if (onBase()) clipToBase();
    cairo_translate(cr_, place->first, place->second);
  } else {
    cairo_translate(cr_, frame.minX(), frame.minY());
    cairo_scale(cr_, frame.width() / image.width, frame.height() / image.height);
  }
  cairo_set_source_surface(cr_, s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), aligned ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // Padding keeps the edge pixels solid up to the frame instead of fading into transparency.
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr_, 0, 0, image.width, image.height);
  cairo_clip(cr_);
  cairo_paint_with_alpha(cr_, clamp01(opacity));
  cairo_restore(cr_);
  cairo_surface_destroy(s);
}

void CairoPainter::drawKeptImage(const Image& image, const Rect& frame, const PixelRect& opaque) {
  if (!visible() || !finite(frame) || !onBase() || image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != size_t(image.width) * size_t(image.height)) {
    drawImage(image, frame);
    return;
  }
  // Only an image copied one pixel to a pixel, on whole pixels, waits.
  const std::optional<std::pair<int, int>> place = wholePixelPlace(cr_, image, frame);
  if (!place) {
    drawImage(image, frame);
    return;
  }
  const PixelRect at{place->first, place->second, image.width, image.height};
  const PixelRect cover = PixelRect{at.x + opaque.x, at.y + opaque.y, opaque.w, opaque.h}.intersected(at);
  if (pending_ && !cover.contains(pending_->shown)) flushPending();
  const PixelRect shown = at.intersected(baseBounds_);
  pending_ = PendingImage{&image, at, shown, !shown.empty() && cover.contains(shown)};
}

void CairoPainter::flushPending(std::uint64_t which) {
  if (!pending_) return;
  const PendingImage p = *std::exchange(pending_, std::nullopt);
  if (p.shown.empty() || (!base_.empty() && (which & allBase()) == 0)) return;
  const Image& image = *p.image;
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels.data())), CAIRO_FORMAT_ARGB32,
      image.width, image.height, image.width * 4);
  cairo_save(cr_);
  clipToBase(which);
  cairo_rectangle(cr_, p.at.x, p.at.y, p.at.w, p.at.h);
  cairo_clip(cr_);
  cairo_set_source_surface(cr_, s, p.at.x, p.at.y);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  // Over what is there, an opaque pixel gives itself: a plain copy of the rows, without blending each pixel.
  if (p.opaque) cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(s);
}

void CairoPainter::releaseImageUploads(cairo_surface_t* surface) {
  if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_XLIB) return;
  // Once the server has read every upload, taking shared memory for an image on the same display frees the
  // records of all of them. The image is taken for the root window: the surface's own window may be gone.
  Display* dpy = cairo_xlib_surface_get_display(surface);
  Screen* screen = cairo_xlib_surface_get_screen(surface);
  XSync(dpy, False);
  cairo_surface_t* root =
      cairo_xlib_surface_create(dpy, RootWindowOfScreen(screen), DefaultVisualOfScreen(screen), 1, 1);
  cairo_surface_destroy(cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, 64, 64));
  cairo_surface_destroy(root);
}

}  // namespace ui

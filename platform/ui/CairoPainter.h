// The Cairo/Pango painter: draws into any cairo context, and renders frames into images at any scale.
#pragma once

#include "platform/ui/Painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace ui {

// The whole pixels across `points` at `scale` pixels per point: rounded up, none when not finite, at most 16384.
inline int devicePixels(double points, double scale) {
  double px = std::ceil(points * scale - 1e-9);
  return std::isfinite(px) ? int(std::clamp(px, 0.0, 16384.0)) : 0;
}

// A rectangle of device pixels.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;

  static constexpr double kPixelLimit = 1 << 24;

  bool empty() const { return w <= 0 || h <= 0; }
  bool contains(const PixelRect& o) const {
    return o.empty() || (o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h);
  }
  static PixelRect covering(double x0, double y0, double x1, double y1) {
    auto lo = [](double v) { return int(std::clamp(std::floor(v), -kPixelLimit, kPixelLimit)); };
    auto hi = [](double v) { return int(std::clamp(std::ceil(v), -kPixelLimit, kPixelLimit)); };
    if (!(x1 > x0 && y1 > y0)) return {};
    return {lo(x0), lo(y0), hi(x1) - lo(x0), hi(y1) - lo(y0)};
  }
  PixelRect intersected(const PixelRect& o) const {
    int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    int x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
    return x1 > x0 && y1 > y0 ? PixelRect{x0, y0, x1 - x0, y1 - y0} : PixelRect{};
  }
  PixelRect united(const PixelRect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    return {x0, y0, std::max(x + w, o.x + o.w) - x0, std::max(y + h, o.y + o.h) - y0};
  }
  PixelRect expanded(int m) const { return empty() ? *this : PixelRect{x - m, y - m, w + 2 * m, h + 2 * m}; }
  PixelRect moved(double dx, double dy) const { return covering(x + dx, y + dy, x + w + dx, y + h + dy); }
};

class CairoPainter : public Painter {
 public:
  // Draws into `cr` (not owned), whose current transform is the painter's starting space; texts are set
  // by `text`. Layers and saves left open are closed when the painter is destroyed.
  CairoPainter(cairo_t* cr, const PangoTextMeasurer& text);
  ~CairoPainter() override;
  CairoPainter(const CairoPainter&) = delete;
  CairoPainter& operator=(const CairoPainter&) = delete;

  // Paints `draw` into a new transparent image of `size` points at `scale` pixels per point.
  static Image render(Size size, double scale, const PangoTextMeasurer& text,
                      const std::function<void(Painter&)>& draw);
  // The same into `image`, reusing its memory when the pixel size is unchanged (for repeated frames).
  static void renderInto(Image& image, Size size, double scale, const PangoTextMeasurer& text,
                         const std::function<void(Painter&)>& draw);
  // For an X11 surface whose display is about to close (its window may be gone already): gives back the
  // bookkeeping cairo keeps for images (drawImage) sent through shared memory that the server had not read yet.
  // Cairo frees it only when it next takes shared memory for that display, never when the display closes, so
  // every window lost some.
  static void releaseImageUploads(cairo_surface_t* surface);

  void save() override;
  void restore() override;
  void concatenate(const Transform& t) override;
  void clip(const Path& path, FillRule rule = FillRule::winding) override;
  void fill(const Path& path, const Paint& paint, FillRule rule = FillRule::winding) override;
  void stroke(const Path& path, const Paint& paint, const StrokeStyle& style) override;
  void beginLayer(const LayerStyle& style) override;
  void endLayer() override;
  void drawText(const TextLayout& layout, Point origin, const Paint& paint) override;
  void drawSymbol(std::string_view name, const Rect& frame, const Paint& paint,
                  FontWeight weight = FontWeight::regular) override;
  void drawImage(const Image& image, const Rect& frame, double opacity = 1) override;
  // Draws an image kept for the frame (a cached layer) whose pixels inside `opaque` (image pixels) are all
  // opaque. Copied one pixel to a pixel inside a frame's damage, it waits for the next drawing: one that is
  // another such image opaque over all it would show leaves it out, since it would be painted over whole.
  // `image` must stay as it is until the painter next draws (or ends).
  void drawKeptImage(const Image& image, const Rect& frame, const PixelRect& opaque);
  // Copies a kept image that waits now.
  void flush() { flushPending(); }

 private:
  struct Frame {
    bool layer = false;
    LayerStyle style;
    bool hidden = false;  // a singular transform or empty clip: nothing inside shows
    // A layer with nothing to apply to its drawing as a whole (opaque, no shadow) draws straight onto the
    // target under a saved state: compositing a recording of it at full opacity would give the same pixels.
    bool direct = false;
    // A layer records its drawing, so that only the area it inked is ever rasterised and blurred.
    cairo_t* parent = nullptr;
    cairo_surface_t* recording = nullptr;
    PixelRect bound;  // device pixels the target around the layer shows (its clip when the layer began)
    // The base rectangles (as bits, see `baseInPath`) that every shaped clip given so far holds whole; none inside
    // a layer that records.
    std::uint64_t held = 0;
  };

  bool visible() const { return frames_.empty() || !frames_.back().hidden; }
  // The clip's bounding box in device pixels, bounded inside layers by the clip the layer began in.
  PixelRect clipBounds() const;
  void setPath(const Path& path);
  // Sets the cairo source for `paint`; unit gradients span `bounds`.
  void setSource(const Paint& paint, const Rect& bounds);
  // Fills the current path (whose user-space bounds are `bounds`) with a radial gradient whose circles
  // share their centre, or with a linear gradient; false when cairo must.
  bool fillRadial(const RadialGradient& rad, const Rect& bounds);
  bool fillLinear(const LinearGradient& lin, const Rect& bounds);
  // The base rectangles, as bits (bit i for the i-th): all of them, and those of `which` that lie inside the
  // current path (set with its fill rule), at least a fraction of a pixel from its edges.
  std::uint64_t allBase() const;
  std::uint64_t baseInPath(std::uint64_t which);
  // Whether every shaped clip given so far holds all the base rectangles whole, and was left out: the clip in
  // force is the base rectangles' own.
  bool onBase() const;
  // Whether drawings can be left out for reaching no base rectangle: there are some, and no layer records (whose
  // shadow might carry a drawing anywhere).
  bool cullsAgainstBase() const;
  // Whether the device pixels `r` meet no base rectangle, where drawings can be left out so.
  bool missesBase(const PixelRect& r) const;
  // Whether the current path's outline comes no nearer than `reach` device pixels to any base rectangle, where
  // drawings can be left out so.
  bool outlineMissesBase(double reach);
  // Clips to the base rectangles alone, at the identity transform, for a copy of pixels that a shaped clip
  // holding them whole would only slow down (cairo renders a mask of the shape for every drawing under it).
  void clipToBase(std::uint64_t which = ~std::uint64_t(0));
  // The device pixels inside the clip of a path whose user-space bounds are `bounds`; none (and the current
  // path cleared) when nothing shows.
  std::optional<PixelRect> fillArea(const Rect& bounds);
  // Fills the current path from images of device space that `rasterise` makes for bands of `area`.
  template <typename Rasterise>
  void fillWithImages(const PixelRect& area, const Rasterise& rasterise);
  // Composites a finished layer's recording into the current context.
  void compositeLayer(cairo_surface_t* recording, const LayerStyle& style);

  cairo_t* cr_;
  const PangoTextMeasurer& text_;
  std::vector<Frame> frames_;
  // The clip the painter was given, as device rectangles (a frame's damage), when cairo can list it.
  std::vector<cairo_rectangle_t> base_;
  PixelRect baseBounds_;  // their bounds
  // A kept image waiting to be copied inside the base rectangles: where (device pixels) and what it shows.
  struct PendingImage {
    const Image* image = nullptr;
    PixelRect at;         // the whole image
    PixelRect shown;      // the part of it inside the bounds of the base rectangles
    bool opaque = false;  // every pixel it shows is opaque
  };
  std::optional<PendingImage> pending_;
  // Copies the waiting image, if any, into the base rectangles of `which` (see `baseInPath`).
  void flushPending(std::uint64_t which = ~std::uint64_t(0));
};

}  // namespace ui

// The Cairo/Pango painter: draws into any cairo context, and renders frames into images at any scale.
#pragma once

#include "platform/ui/Painter.h"

#include <cairo.h>

#include <functional>
#include <vector>

namespace ui {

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

 private:
  struct Frame {
    bool layer = false;
    LayerStyle style;
    bool hidden = false;  // a singular transform or empty clip: nothing inside shows
    // A layer records its drawing, so that only the area it inked is ever rasterised and blurred.
    cairo_t* parent = nullptr;
    cairo_surface_t* recording = nullptr;
  };

  bool visible() const { return frames_.empty() || !frames_.back().hidden; }
  void setPath(const Path& path);
  // Sets the cairo source for `paint`; unit gradients span `bounds`.
  void setSource(const Paint& paint, const Rect& bounds);
  // Fills the current path with a radial gradient whose circles share their centre; false when cairo must.
  bool fillRadial(const RadialGradient& rad);
  // Composites a finished layer's recording into the current context.
  void compositeLayer(cairo_surface_t* recording, const LayerStyle& style);

  cairo_t* cr_;
  const PangoTextMeasurer& text_;
  std::vector<Frame> frames_;
};

}  // namespace ui

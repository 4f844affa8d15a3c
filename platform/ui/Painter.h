// The one drawing interface every view, canvas and back end paints through, and the bitmap images it draws.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Path.h"
#include "platform/ui/TextMeasurer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A bitmap: premultiplied ARGB in native-endian 32-bit words, row after row without padding.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  // Reads a PNG file; none when it cannot be read.
  static std::optional<Image> loadPng(const std::string& path);
  // Writes the image as a PNG file (through a temporary name, then renamed); false on failure.
  bool writePng(const std::string& path) const;
  // The pixel at (x, y) as a non-premultiplied colour; clear outside the image.
  Color pixel(int x, int y) const;
  friend bool operator==(const Image&, const Image&) = default;
};

// A drop shadow: the layer's alpha, blurred by `radius` (the blur's standard deviation is half of it),
// painted in `color` at `offset` underneath the layer.
struct Shadow {
  Color color = Color::black().withOpacity(0.33);
  double radius = 0;
  Point offset;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// How a layer's content is composited when the layer ends.
struct LayerStyle {
  double opacity = 1;
  std::optional<Shadow> shadow;
  friend bool operator==(const LayerStyle&, const LayerStyle&) = default;
};

// Draws in a coordinate space that starts as the target's points (y down). Unit-space gradients are
// resolved against the bounds of the path (or text layout, or symbol frame) they paint; resolve them with
// `resolved` beforehand to use other bounds.
class Painter {
 public:
  virtual ~Painter() = default;

  // Saves and restores the transform and clip. Layers must be balanced inside a save/restore pair.
  virtual void save() = 0;
  virtual void restore() = 0;
  // Applies `t` before the current transform (coordinates given afterwards pass through `t` first).
  virtual void concatenate(const Transform& t) = 0;
  void translate(double dx, double dy) { concatenate(Transform::translation(dx, dy)); }
  void scale(double sx, double sy) { concatenate(Transform::scaling(sx, sy)); }
  void rotate(Angle angle) { concatenate(Transform::rotation(angle)); }

  // Narrows the clip to the inside of `path`.
  virtual void clip(const Path& path, FillRule rule = FillRule::winding) = 0;
  virtual void fill(const Path& path, const Paint& paint, FillRule rule = FillRule::winding) = 0;
  virtual void stroke(const Path& path, const Paint& paint, const StrokeStyle& style) = 0;

  // Starts an offscreen layer; `endLayer` composites it with the style's opacity and shadow. Like a save,
  // a layer also keeps the transform and clip, which `endLayer` restores.
  virtual void beginLayer(const LayerStyle& style) = 0;
  virtual void endLayer() = 0;

  // Draws a text laid out by a measurer, its layout box's top-left corner at `origin`.
  virtual void drawText(const TextLayout& layout, Point origin, const Paint& paint) = 0;
  // Draws one of the named symbol glyphs fitted into `frame`; the weight sets its stroke thickness.
  virtual void drawSymbol(std::string_view name, const Rect& frame, const Paint& paint,
                          FontWeight weight = FontWeight::regular) = 0;
  // Draws `image` scaled to fill `frame`.
  virtual void drawImage(const Image& image, const Rect& frame, double opacity = 1) = 0;
};

}  // namespace ui

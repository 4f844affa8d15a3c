// Frames kept between paints: each new frame paints only the window rectangles where the views' drawing
// changed since the last one, into the image that already holds the rest.
#pragma once

#include "platform/ui/Damage.h"
#include "platform/ui/Painter.h"

#include <vector>

namespace ui {

class Runtime;
class PangoTextMeasurer;

class FrameRenderer {
 public:
  explicit FrameRenderer(const PangoTextMeasurer& text) : text_(text), layers_(text) {}
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  // Brings the frame up to date with `runtime`'s views at `scale` pixels per point and returns it. The first
  // frame, and any after a change of size or scale, is painted whole.
  const Image& render(Runtime& runtime, double scale);
  // The window rectangles (points) the last render painted; empty when nothing had changed.
  const std::vector<Rect>& damage() const { return damage_; }
  const Image& image() const { return image_; }
  // Forgets the frame: the next render paints it whole (from the images of unchanged subtrees).
  void reset() { valid_ = false; }
  // Whether unchanged subtrees are kept as images (on by default).
  void setCachesLayers(bool on) { cachesLayers_ = on; }
  std::size_t cachedLayers() const { return layers_.size(); }

 private:
  static std::uint64_t nextMark();

  const PangoTextMeasurer& text_;
  Image image_;
  // The views' drawing as fingerprinted so far, brought up to date by each frame: the elements marked `mark_`
  // have not changed since they were recorded into it, and keep their pieces.
  Scene scene_;
  // Records each frame into `scene_`, with the lists of the frame before.
  ScenePainter recorder_{scene_};
  std::uint64_t mark_ = nextMark();
  LayerCache layers_;
  bool cachesLayers_ = true;
  std::vector<Rect> damage_;
  double scale_ = 0;
  Size size_;
  bool valid_ = false;
};

// Rectangles made whole pixels at `scale`, joined where they overlap, and, while there are so many that
// painting them one by one would cost more, joined two at a time where that adds the least area.
std::vector<Rect> coalescedDamage(std::vector<Rect> rects, const Rect& bounds, double scale);

}  // namespace ui

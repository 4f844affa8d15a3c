// Damage tracking: what each element painted in a frame, reduced to a fingerprint of its drawing operations
// and the window rectangles they cover, so that two frames can be compared element by element and only the
// rectangles that changed are painted again.
#pragma once

#include "platform/ui/Painter.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ui {

// One element's part of a frame.
struct ScenePiece {
  std::uint64_t fingerprint = 0;  // of the element's own operations, with the transform, clip and layers in force
  Rect own;                       // what its own operations cover (window points; shadows included)
  Rect subtree;                   // what it and everything drawn inside it cover
  std::uint64_t subtreeFingerprint = 0;  // of its own operations and everything drawn inside it
  int operations = 0;  // drawn by it and inside it (a shadow, a radial gradient or a long path counts as several)
  Transform transform;                   // in force when it began painting (from window points)
  std::uint32_t order = 0;  // its place in the frame's painting order (what is painted later covers it)
};

// A frame as pieces keyed by element.
struct Scene {
  std::unordered_map<std::uint64_t, ScenePiece> pieces;

  // Whether the element `key` (with its subtree) drew anything that meets `area`; true for an unknown key.
  bool touches(std::uint64_t key, const Rect& area) const;
};

// A painter that draws nothing: it fingerprints each operation and collects its covered rectangle into the
// piece of the element being painted (the runtime's elements announce themselves around their painting).
class ScenePainter final : public Painter {
 public:
  ScenePainter();

  void beginElement(std::uint64_t key);
  void endElement();
  Scene take();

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
  struct State {
    Transform transform;
    std::uint64_t context = 0;  // the clips and layers in force
    bool layer = false;
    double reach = 0;  // inside shadows: how far (window points) their blur and offset carry the drawing
  };
  void record(std::uint64_t op, const Rect& local, double grow = 0);

  State state_;
  std::vector<State> stack_;
  struct Open {
    ScenePiece* piece;  // in `scene_` (its pieces stay where they are as more are added)
    Rect subtree;
    std::uint64_t inside = 0;  // fingerprints of the elements inside, in order
    int operations = 0;
  };
  std::vector<Open> elements_;
  Scene scene_;
  std::uint32_t begun_ = 0;  // elements begun so far in the frame
};

class Element;
struct PaintContext;
class PangoTextMeasurer;

// Images of subtrees whose drawing stayed the same from one frame to the next, drawn in their place instead
// of painting them again (a shadow's blur, a large gradient). An image is made at the element's place in
// whole device pixels, so drawing it gives the pixels painting would.
class LayerCache {
 public:
  explicit LayerCache(const PangoTextMeasurer& text) : text_(text) {}

  // Starts a frame painted at `scale` into a window of `window` points: `shown` is its scene, `previous`
  // the last frame's (an element is cached once its drawing is the same in both).
  void beginFrame(const Scene& shown, const Scene* previous, const Rect& window, double scale);
  // Forgets the images of elements that went or whose drawing changed, and, past a few windows' worth of
  // pixels, those the frame did not draw.
  void endFrame();
  // Called by an element about to paint: true when it was drawn from the cache instead.
  bool paint(Element& element, PaintContext& pc);
  std::size_t size() const { return layers_.size(); }

 private:
  struct Layer {
    std::uint64_t fingerprint = 0;
    Rect rect;  // window points, on whole device pixels
    Image image;
    bool used = false;  // drawn in the current frame
  };
  const PangoTextMeasurer& text_;
  std::unordered_map<std::uint64_t, Layer> layers_;
  const Scene* shown_ = nullptr;
  const Scene* previous_ = nullptr;
  Rect window_;
  double scale_ = 1;
};

// The window rectangles that differ between two frames: where an element's operations changed, moved,
// appeared or went, and where elements drawn in both are painted in another order relative to each other
// (what covered what changed), both where it was and where it is.
std::vector<Rect> damageBetween(const Scene& before, const Scene& after);

}  // namespace ui

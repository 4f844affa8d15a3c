// Damage tracking: what each element painted in a frame, reduced to a fingerprint of its drawing operations
// and the window rectangles they cover, so that two frames can be compared element by element and only the
// rectangles that changed are painted again.
#pragma once

#include "platform/ui/CairoPainter.h"
#include "platform/ui/Painter.h"

#include <cstdint>
#include <optional>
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
  std::uint64_t context = 0;             // the clips and layers in force then
  double reach = 0;                      // how far the shadows around it carried its drawing then
  std::uint64_t parent = 0;              // the element it was painted in (0: none)
  // The bounds of the clips in force when it began painting (window points; none: nothing clipped), and how many
  // of its own operations with something to draw those and its own clips hid whole: what it draws may all lie
  // out of sight while its frame is in sight.
  std::optional<Rect> bound;
  int hidden = 0;
  std::vector<std::uint64_t> children;   // the elements painted directly in it, in order
  // Its own operations in order: each one's fingerprint and what it covers, so that a change to a few of many
  // (a playhead moving over a plot) damages only where those few were and are.
  struct Operation {
    std::uint64_t fingerprint = 0;
    Rect covered;
    friend bool operator==(const Operation&, const Operation&) = default;
  };
  std::vector<Operation> drawn;
  std::uint64_t seen = 0;   // the last recording of a kept scene that painted it or kept it whole
  std::uint64_t since = 0;  // the recording since which its subtree's drawing stayed the same
};

// A frame as pieces keyed by element.
struct Scene {
  std::unordered_map<std::uint64_t, ScenePiece> pieces;
  std::vector<std::uint64_t> top;  // the elements painted outside any other, in order
  std::uint64_t recordings = 0;    // how many recordings updated this scene

  // Whether the element `key` (with its subtree) drew anything that meets `area`; true for an unknown key.
  bool touches(std::uint64_t key, const Rect& area) const;
};

// A painter that draws nothing: it fingerprints each operation and collects its covered rectangle into the
// piece of the element being painted (the runtime's elements announce themselves around their painting).
//
// Made over a scene kept from earlier frames, it brings that scene up to date: an element that has not changed
// since it was last recorded keeps its pieces whole (`keep`), the others are fingerprinted again, and the window
// rectangles whose drawing changed are collected (`finish`): where an element's operations changed, appeared or
// went, where one moved to another parent, and where elements of one parent are painted in another order.
class ScenePainter final : public Painter {
 public:
  // Records a new scene (see `take`).
  ScenePainter();
  // Brings `kept` up to date; it must outlive the painter.
  explicit ScenePainter(Scene& kept);
  // Starts the next recording over the same kept scene: the lists the last one used are used again, so that a
  // recording like the last allocates nothing.
  void restart();

  void beginElement(std::uint64_t key);
  void endElement();
  // Keeps the pieces of the element `key` and of everything inside it as recorded before, in place of painting
  // it: for an element that has not changed since (the caller knows), when it begins under the same transform,
  // clips and layers as then. False (nothing kept) when it cannot.
  bool keep(std::uint64_t key);
  // Ends the recording over a kept scene: forgets the elements that went and returns the window rectangles
  // that changed.
  std::vector<Rect> finish();
  // Whether an element was painted more than once in the recording (a key used twice): what it painted is then
  // not told apart by place.
  bool repeated() const { return repeated_; }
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
    // Window points outside which nothing drawn shows: the bounds of the clips in force (those inside a shadow
    // leave it as it was, since the shadow of what they keep spreads past them).
    std::optional<Rect> bound;
  };
  void record(std::uint64_t op, const Rect& local, double grow = 0);
  std::vector<std::uint64_t>& childrenHere();
  void damage(const Rect& r);
  // Compares the children a piece had with those it has now: the ones gone may have gone from the scene, and
  // those painted in another order relative to each other are damaged.
  void compareChildren(const std::vector<std::uint64_t>& was, const std::vector<std::uint64_t>& now);
  void forget(std::uint64_t key);
  struct Open;
  void damageOperations(const Open& before, const ScenePiece& now);

  State state_;
  std::vector<State> stack_;
  struct Open {
    ScenePiece* piece = nullptr;  // in the scene (its pieces stay where they are as more are added)
    std::uint64_t key = 0;
    Rect subtree;
    std::uint64_t inside = 0;  // fingerprints of the elements inside, in order
    int operations = 0;
    // What it was before this recording, when it was recorded before and not yet in this one.
    enum class Before { none, known, thisRecording } before = Before::none;
    bool moved = false;  // painted in another parent than before
    std::uint64_t fingerprint = 0, subtreeFingerprint = 0;
    Rect own, was;
    std::vector<std::uint64_t> children;
    std::vector<ScenePiece::Operation> drawn;
  };
  std::vector<Open> elements_;
  Scene own_;
  Scene* scene_ = &own_;
  bool repeated_ = false;
  std::vector<std::uint64_t> top_;        // the elements painted outside any other in this recording
  std::vector<std::uint64_t> gone_;       // children no longer painted where they were: gone unless seen elsewhere
  std::vector<std::vector<std::uint64_t>> spare_;  // children lists reused from one element to the next
  std::vector<std::vector<ScenePiece::Operation>> spareDrawn_;  // and lists of operations
  std::unordered_map<std::uint64_t, std::size_t> places_;  // reused by `compareChildren`
  std::vector<Rect> damage_;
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

  // Starts a frame painted at `scale` into a window of `window` points: `shown` is its scene, kept from frame to
  // frame (an element is cached once its drawing stayed the same from one recording of it to the next).
  void beginFrame(const Scene& shown, const Rect& window, double scale);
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
    PixelRect opaque;   // image pixels all opaque: drawing it hides whatever was drawn there before
    bool used = false;  // drawn in the current frame
  };
  const PangoTextMeasurer& text_;
  std::unordered_map<std::uint64_t, Layer> layers_;
  const Scene* shown_ = nullptr;
  Rect window_;
  double scale_ = 1;
};

}  // namespace ui

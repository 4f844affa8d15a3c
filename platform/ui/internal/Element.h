// The runtime's side of the view tree, kept from the screens: the services each update builds with, the painting
// state and the elements that each update builds, lays out, paints and hit-tests.
#pragma once

#include "platform/ui/View.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// What each update needs while it builds views; made by the runtime.
struct BuildServices {
  Runtime& runtime;
  StateStore& states;
  fnd::Defaults* settings;
  Updater updater;
  const TextMeasurer& measurer;
  double now;
};

class ScenePainter;
struct Scene;
class LayerCache;

// Painting state handed down the element tree.
struct PaintContext {
  Painter& painter;
  double now;
  // Effective opacity of the layers opened so far, for readers that need it.
  double opacity = 1;
  // When the painter fingerprints the frame: elements announce themselves to it around their painting.
  ScenePainter* scene = nullptr;
  // When that painter brings a kept scene up to date: elements marked with this (not 0) keep their pieces in it,
  // and the elements painted are marked with it.
  std::uint64_t sceneMark = 0;
  // When only parts of the window are painted again: the window rectangles to paint, and the frame's scene
  // that tells which elements reach them (the others are skipped).
  const std::vector<Rect>* damage = nullptr;
  const Scene* shown = nullptr;
  // Images of subtrees that did not change, drawn in their place (see LayerCache).
  LayerCache* layers = nullptr;
};

// An element: one node of the tree an update builds. It lays out by the proposal/response rules (the parent
// proposes, the element answers with its size, the parent places it), paints itself and its children, and
// answers hit tests. Frames are in the parent's coordinate space.
class Element {
 public:
  explicit Element(const BuildContext& ctx);
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  std::uint64_t key() const { return key_; }
  const EnvironmentValues& environment() const { return *env_; }
  Runtime& runtime() const { return *runtime_; }
  const std::optional<Animation>& animation() const { return animation_; }

  // Layout. `measure` answers (and remembers) the size chosen for a proposal; `place` fixes the frame and
  // lays the children out inside it, given the proposal the element was measured with (containers distribute
  // that proposal again, as they did when they answered it). Placed again at the same frame, with the same
  // proposal and at the same place in the window, it keeps the layout it has (its subtree never changes).
  Size measure(const ProposedSize& proposal);
  void place(const Rect& frame, const ProposedSize& proposal);
  // Whether `other` answers every proposal this element remembers answering as this element did.
  bool measuresAlike(Element& other) const;
  const Rect& frame() const { return frame_; }
  const ProposedSize& proposal() const { return proposal_; }
  virtual double layoutPriority() const { return 0; }
  virtual bool isSpacer() const { return false; }
  virtual bool isEmpty() const { return false; }
  virtual bool isGroup() const { return false; }
  // Distance from the top to the first (or last) text baseline when laid out at `size`.
  virtual std::optional<double> baseline(bool first, Size size);

  // Painting at the presented (possibly animating) frame.
  void paint(PaintContext& pc);
  Rect presentedFrame() const;

  // Hit testing with `p` in the parent's space: appends the hit elements, innermost first.
  bool hitTest(Point p, std::vector<Element*>& chain);
  // The map from this element's space to its parent's (frame origin and any effect).
  Transform transformToParent() const;
  Transform transformToRoot() const;

  // What tests and assistive tools read.
  virtual const AccessibilityInfo* accessibility() const { return nullptr; }
  // The text this element draws, if it draws one.
  virtual const std::string* text() const { return nullptr; }
  // The explicit id given with `.id`, if any.
  virtual const std::string* identifier() const { return nullptr; }
  // The name of the symbol this element draws, if it draws one.
  virtual const std::string* symbol() const { return nullptr; }
  // The paint this element fills or strokes with, if it draws a shape or text.
  virtual std::optional<Paint> paintUsed() const { return std::nullopt; }
  virtual bool blocksHitTesting() const { return false; }
  // Whether nothing of its content shows outside its bounds (a clip shape): its content reaches no further.
  virtual bool clipsContent() const { return false; }
  // Whether it gives a value to the preference readers around it.
  virtual bool givesPreference() const { return false; }
  virtual double opacityFactor(bool presented) const { return 1; }

  const std::vector<std::unique_ptr<Element>>& children() const { return children_; }
  // Moves the children out (a group handing its children to the stack it stands in).
  std::vector<std::unique_ptr<Element>> takeChildren() { return std::move(children_); }
  Element* parent() const { return parent_; }
  // The root of the tree this element stands in: the main views', a sheet's or an alert's.
  Element* root() {
    Element* e = this;
    while (e->parent_) e = e->parent_;
    return e;
  }
  void setParent(Element* parent) { parent_ = parent; }
  // Takes `child` out of the children (the runtime moving a subtree it reuses into the next update's tree).
  std::unique_ptr<Element> detachChild(const Element* child);
  // Puts `now` in the place of the child `old` and returns `old` (null, and `now` is dropped, when `old` is not
  // a child): the runtime building one part of the tree again where it stands.
  std::unique_ptr<Element> replaceChild(const Element* old, std::unique_ptr<Element> now);
  // Forgets, in the whole subtree, the animation the elements were built with: a reused subtree belongs to
  // an update that animates nothing.
  void forgetAnimation();
  // Called once the tree is built and laid out, so an element can register with the runtime.
  virtual void finalize() {}
  // Set by the runtime on a view that an animated update inserted or removed without a transition of its
  // own: it fades in or out with the update's animation.
  void setDefaultFade(bool on) {
    if (on != defaultFade_) unmark();
    defaultFade_ = on;
  }
  bool defaultFade() const { return defaultFade_; }

 protected:
  virtual Size sizeThatFits(const ProposedSize& proposal) = 0;
  // Default: each child at the full size, with the element's own proposal.
  virtual void placeChildren(Size size);
  // Default: the children, in order.
  virtual void draw(PaintContext& pc, Size size);
  // A transform about the element's own bounds (rotation, scale, offset); identity by default.
  virtual Transform effect(Size size, bool presented) const;
  // Default: children first (last drawn first), then `hitsSelf`.
  virtual bool hitTestLocal(Point p, Size size, std::vector<Element*>& chain);
  virtual bool hitsSelf(Point p, Size size) const { return false; }
  void paintChildren(PaintContext& pc);
  void addChild(std::unique_ptr<Element> child);
  // Builds `view` as a child in `ctx` and adds it; returns it.
  Element* buildChild(const View& view, const BuildContext& ctx);
  // Splices the children that are groups into the list and drops empty ones, as stacks and grids do.
  void spliceGroupChildren();
  // Children laid over each other: the size is the largest child's in each axis, and each child is
  // placed at its own size, aligned in the element's bounds.
  Size overlaidSize(const ProposedSize& proposal);
  void placeOverlaid(Size size, Alignment alignment);

  std::vector<std::unique_ptr<Element>> children_;

 private:
  std::uint64_t key_;
  std::shared_ptr<const EnvironmentValues> env_;
  Runtime* runtime_;
  std::optional<Animation> animation_;
  bool animatedBelow_;  // it or an element below it may hold an animation (see `forgetAnimation`)
  Element* parent_ = nullptr;
  bool defaultFade_ = false;
  // Where it was last placed in the window: a subtree kept from the previous update and placed again as it
  // was is not laid out again.
  bool placed_ = false;
  Transform toRoot_;
  Transform parentToRoot_;
  Rect frame_;
  ProposedSize proposal_;
  struct CacheEntry {
    ProposedSize proposal;
    Size size;
  };
  std::array<CacheEntry, 6> cache_{};
  int cacheCount_ = 0;
  int cacheNext_ = 0;
  // The bounds its content reaches (see `contentExtent`), kept while neither it nor anything below it is laid
  // out anew or loses a child.
  mutable std::optional<Rect> extent_;
  // The frame renderer's mark: the scene it last fingerprinted this element into (0: none). Whatever changes
  // the element or anything inside it clears the marks of it and everything around it (see `unmark`), so a
  // marked element draws what it drew when it was marked.
  std::uint64_t sceneMark_ = 0;
  // It changed: so did the drawing of everything it stands in.
  void unmark() {
    for (Element* e = this; e; e = e->parent_) e->sceneMark_ = 0;
  }
  void paintHere(PaintContext& pc);
  friend Rect contentExtent(const Element& e);
};

// An element with one child that it lays out as its own (the base of most modifiers).
class WrapperElement : public Element {
 public:
  WrapperElement(const BuildContext& ctx, const View& content, const BuildContext& contentCtx);
  Element& child() const { return *children_.front(); }
  double layoutPriority() const override { return child().layoutPriority(); }
  bool isSpacer() const override { return child().isSpacer(); }
  std::optional<double> baseline(bool first, Size size) override;

 protected:
  Size sizeThatFits(const ProposedSize& proposal) override { return child().measure(proposal); }
};

// Nothing: zero size, skipped by stacks.
class EmptyElement final : public Element {
 public:
  using Element::Element;
  bool isEmpty() const override { return true; }

 protected:
  Size sizeThatFits(const ProposedSize&) override { return {}; }
};

// The bounds `e` and its content reach, in `e`'s own space: its own bounds united with every descendant's frame
// (mapped through the offsets and effects between them), so content that overflows its parent counts. A scroll
// view counts by its window, not by the content it scrolls; empty frames count for nothing.
Rect contentExtent(const Element& e);

// The layout a text element was placed with; none for other elements.
const TextLayout* placedTextLayout(const Element& element);

}  // namespace ui

// The view modifiers declared on View: frames, padding, layers, clips, effects, hit testing, environment,
// identity, accessibility, life cycle, change watchers, animation triggers and transitions.
#include "platform/ui/Painter.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/View.h"
#include "platform/ui/internal/Element.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace ui {
namespace {

constexpr std::uint64_t kContent = 0xC0;  // key segment of a modifier's content

// A node whose element is made by `make` from the context and the content.
template <class E, class... Args>
class WrapperNode final : public ViewNode {
 public:
  // The node owns copies of the content and the arguments. Building reads them as const, so one
  // view value can be built again on a later update.
  WrapperNode(View content, Args... args) : content_(std::move(content)), args_(std::move(args)...) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    // Unpacks the stored arguments behind the context and the content, so a constructor of E must
    // take them in the order they were given to wrap().
    return std::apply([&](const Args&... a) { return std::make_unique<E>(ctx, content_, a...); }, args_);
  }

 private:
  View content_;
  std::tuple<Args...> args_;
};

// E is named by the caller and Args are deduced by value, so the node stores the argument types
// exactly as passed. An onAppear, for instance, stores two Action values, the second one empty.
template <class E, class... Args>
View wrap(const View& content, Args... args) {
  return View(std::make_shared<WrapperNode<E, Args...>>(content, std::move(args)...));
}

// A wrapper whose content is built as its child under the content segment.
class Modifier : public WrapperElement {
 public:
  // The content's key is derived from the modifier's own key, so modifiers chained on one view get
  // nested, distinct keys although they share the same segment.
  Modifier(const BuildContext& ctx, const View& content) : WrapperElement(ctx, content, ctx.child(kContent)) {}
};

// Top-left corner of the child in the container's coordinates, worked out per axis. Centred, a 40
// by 20 child in a 100 by 50 container lands at (30, 15). A child that is larger gets negative
// coordinates and overhangs.
Point alignedOrigin(Alignment a, Size container, Size child) {
  return {alignedOffset(a.horizontal, container.width, child.width),
          alignedOffset(a.vertical, container.height, child.height)};
}

// A given side replaces both what the content is offered and what the frame reports. A side left
// out passes the parent's offer through and takes the content's length. The content is not forced
// to the frame's size: it may be smaller or overhang, and the alignment decides where.
class FixedFrameElement final : public Modifier {
 public:
  FixedFrameElement(const BuildContext& ctx, const View& content, std::optional<double> w, std::optional<double> h,
                    Alignment a)
      : Modifier(ctx, content), width_(w), height_(h), alignment_(a) {}
  // The content's baseline counts from its own top, so it is shifted by the place the alignment
  // gives the content. A baseline of 15 in a 20 high child, centred in a 50 high frame, becomes 15
  // + 15 = 30. A content without a baseline leaves the frame without one.
  std::optional<double> baseline(bool first, Size size) override {
    Size c = child().measure(childProposal(ProposedSize::of(size)));
    auto b = child().baseline(first, c);
    return b ? std::optional(*b + alignedOrigin(alignment_, size, c).y) : std::nullopt;
  }

 protected:
  ProposedSize childProposal(const ProposedSize& p) const {
    return {width_ ? width_ : p.width, height_ ? height_ : p.height};
  }
  Size sizeThatFits(const ProposedSize& p) override {
    Size c = child().measure(childProposal(p));
    // With width 100, no height and a content measured at 60 by 20, the frame answers 100 by 20.
    return {width_.value_or(c.width), height_.value_or(c.height)};
  }
  void placeChildren(Size size) override {
    // Starts from the proposal the frame was placed with, not from the size it got, so the content
    // is measured under the same conditions as in sizeThatFits().
    ProposedSize cp = childProposal(proposal());
    Size c = child().measure(cp);
    child().place(Rect(alignedOrigin(alignment_, size, c), c), cp);
  }

 private:
  std::optional<double> width_, height_;
  Alignment alignment_;
};

// One axis of a flexible frame: what it proposes to its content and what length it takes.
struct FlexAxis {
  std::optional<double> min, ideal, max;

  // A missing offer is replaced by the ideal length. Without an ideal it stays missing, and the
  // limits are left out on purpose, so the content can answer with its own ideal length. With min
  // 50 and max 200, an offer of 300 becomes 200 and an offer of 20 becomes 50.
  std::optional<double> propose(std::optional<double> p) const {
    if (!p) p = ideal;
    if (!p) return std::nullopt;
    return clampOptional(*p, min, max);
  }
  double length(std::optional<double> p, double child) const {
    // Nothing was offered, so there is nothing to fill: the ideal length, or else the content's,
    // is held within the limits.
    if (!p) return clampOptional(ideal ? *ideal : child, min, max);
    double clamped = clampOptional(*p, min, max);
    // With neither limit given, the frame is as long as its content on this axis, whatever was
    // offered.
    double r = child;
    // A minimum lets the frame become shorter than its content, down to the offer but not below
    // the minimum. With min 50, an offer of 80 and a content of 120, the frame takes 80 and the
    // content overhangs.
    if (min) r = std::max(*min, std::min(r, clamped));
    // A maximum lets the frame grow past its content to fill the offer. With an infinite max, an
    // offer of 300 and a content of 120, the frame takes 300; with max 200 it takes 200.
    if (max) r = std::min(*max, std::max(r, clamped));
    return r;
  }
};

class FlexFrameElement final : public Modifier {
 public:
  FlexFrameElement(const BuildContext& ctx, const View& content, FlexFrame f)
      : Modifier(ctx, content),
        h_{f.minWidth, f.idealWidth, f.maxWidth},
        v_{f.minHeight, f.idealHeight, f.maxHeight},
        alignment_(f.alignment) {}
  std::optional<double> baseline(bool first, Size size) override {
    Size c = child().measure(childProposal(ProposedSize::of(size)));
    auto b = child().baseline(first, c);
    return b ? std::optional(*b + alignedOrigin(alignment_, size, c).y) : std::nullopt;
  }

 protected:
  ProposedSize childProposal(const ProposedSize& p) const { return {h_.propose(p.width), v_.propose(p.height)}; }
  Size sizeThatFits(const ProposedSize& p) override {
    Size c = child().measure(childProposal(p));
    // Gets the frame's own proposal, not the one passed to the content, because length() must know
    // whether anything was offered at all and does its own clamping.
    return {h_.length(p.width, c.width), v_.length(p.height, c.height)};
  }
  void placeChildren(Size size) override {
    ProposedSize cp = childProposal(proposal());
    Size c = child().measure(cp);
    child().place(Rect(alignedOrigin(alignment_, size, c), c), cp);
  }

 private:
  FlexAxis h_, v_;
  Alignment alignment_;
};

// On a fixed axis the offer is withheld, which asks the content for its ideal length. That length
// is reported upwards unchanged, so the view may turn out larger than the space its parent
// offered.
class FixedSizeElement final : public Modifier {
 public:
  FixedSizeElement(const BuildContext& ctx, const View& content, bool h, bool v)
      : Modifier(ctx, content), horizontal_(h), vertical_(v) {}

 protected:
  ProposedSize childProposal(const ProposedSize& p) const {
    return {horizontal_ ? std::nullopt : p.width, vertical_ ? std::nullopt : p.height};
  }
  Size sizeThatFits(const ProposedSize& p) override { return child().measure(childProposal(p)); }
  void placeChildren(Size size) override {
    ProposedSize cp = childProposal(proposal());
    Size c = child().measure(cp);
    // When the element is placed at a size other than its content's, the difference is split
    // evenly. A content 140 wide in 100 starts at -20.
    child().place(Rect({(size.width - c.width) / 2, (size.height - c.height) / 2}, c), cp);
  }

 private:
  bool horizontal_, vertical_;
};

// Changes no measurement itself; it just gives the answer a container gets when it asks its child
// for a priority.
class PriorityElement final : public Modifier {
 public:
  PriorityElement(const BuildContext& ctx, const View& content, double priority)
      : Modifier(ctx, content), priority_(priority) {}
  double layoutPriority() const override { return priority_; }

 private:
  double priority_;
};

class PaddingElement final : public Modifier {
 public:
  PaddingElement(const BuildContext& ctx, const View& content, EdgeInsets e) : Modifier(ctx, content), e_(e) {}
  std::optional<double> baseline(bool first, Size size) override {
    Size c = child().measure(childProposal(ProposedSize::of(size)));
    auto b = child().baseline(first, c);
    // The content starts below the top inset, so its baseline moves down by that much.
    return b ? std::optional(*b + e_.top) : std::nullopt;
  }

 protected:
  // A missing offer stays missing, so padded content is still asked for its ideal length. The
  // result stops at 0: with an offer of 10 and insets totalling 16, the content is offered 0, and
  // the padded view then answers with at least 16 if the content takes no negative length. An
  // infinite offer stays infinite.
  static std::optional<double> shrink(std::optional<double> p, double by) {
    if (!p) return p;
    return std::max(0.0, *p - by);
  }
  ProposedSize childProposal(const ProposedSize& p) const {
    return {shrink(p.width, e_.horizontal()), shrink(p.height, e_.vertical())};
  }
  Size sizeThatFits(const ProposedSize& p) override {
    Size c = child().measure(childProposal(p));
    // Adds back what childProposal() took away, so a content that fills its offer of 100 - 16 = 84
    // makes the padded view exactly 100 wide.
    return {c.width + e_.horizontal(), c.height + e_.vertical()};
  }
  void placeChildren(Size) override {
    ProposedSize cp = childProposal(proposal());
    Size c = child().measure(cp);
    child().place(Rect({e_.leading, e_.top}, c), cp);
  }

 private:
  EdgeInsets e_;
};

// A background or overlay: sized by the primary view, the secondary proposed that size and aligned on it. The
// children are found by their place (the secondary first when behind), so one replaced where it stands is used.
class LayerElement final : public Element {
 public:
  LayerElement(const BuildContext& ctx, const View& primary, const View& secondary, Alignment a, bool behind)
      : Element(ctx), alignment_(a), behind_(behind) {
    // Build order becomes child order, which is also painting order, so a background has to be
    // built before the primary view. The key segments differ and do not depend on that order. The
    // secondary's context has its enclosing stack cleared, since it is laid out against the
    // primary view.
    if (behind) {
      buildChild(secondary, ctx.child(1).inStack(std::nullopt));
      buildChild(primary, ctx.child(kContent));
    } else {
      buildChild(primary, ctx.child(kContent));
      buildChild(secondary, ctx.child(1).inStack(std::nullopt));
    }
  }
  // This and the next two answers come from the primary view, so that a stack treats a view with a
  // background or overlay as it would the bare view.
  double layoutPriority() const override { return primary().layoutPriority(); }
  bool isSpacer() const override { return primary().isSpacer(); }
  std::optional<double> baseline(bool first, Size size) override { return primary().baseline(first, size); }

 protected:
  Size sizeThatFits(const ProposedSize& p) override { return primary().measure(p); }
  void placeChildren(Size) override {
    // Measured again with the original proposal, which is what sizeThatFits() answered with; the
    // size passed in is not used.
    Size p = primary().measure(proposal());
    primary().place(Rect({0, 0}, p), proposal());
    // The secondary is offered the primary's finished size and has no influence on it. A 10 by 10
    // badge aligned topTrailing on a 40 by 20 view is placed at (30, 0); a secondary larger than
    // the primary overhangs it.
    Size s = secondary().measure(ProposedSize::of(p));
    secondary().place(Rect(alignedOrigin(alignment_, p, s), s), ProposedSize::of(p));
  }

 private:
  Element& primary() const { return *children_[behind_ ? 1 : 0]; }
  Element& secondary() const { return *children_[behind_ ? 0 : 1]; }
  Alignment alignment_;
  bool behind_;
};

class LayerNode final : public ViewNode {
 public:
  LayerNode(View primary, View secondary, Alignment a, bool behind)
      : primary_(std::move(primary)), secondary_(std::move(secondary)), alignment_(a), behind_(behind) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<LayerElement>(ctx, primary_, secondary_, alignment_, behind_);
  }

 private:
  View primary_, secondary_;
  Alignment alignment_;
  bool behind_;
};

class ClipElement final : public Modifier {
 public:
  ClipElement(const BuildContext& ctx, const View& content, Shape shape) : Modifier(ctx, content), shape_(shape) {}
  // The standard shapes lie inside the rectangle they are made for; a custom outline may reach past it.
  bool clipsContent() const override { return shape_.kind() != Shape::Kind::custom; }

 protected:
  void draw(PaintContext& pc, Size size) override {
    // The clip must be undone before returning, or it would also cut whatever is painted after
    // this element with the same painter.
    pc.painter.save();
    // The outline is made from the current size in local coordinates, so the clip follows each new
    // layout.
    pc.painter.clip(shape_.path(Rect({0, 0}, size)));
    paintChildren(pc);
    pc.painter.restore();
  }

 private:
  Shape shape_;
};

// A modifier with animatable numbers: their targets are declared each update and presented when painting.
class AnimatedModifier : public Modifier {
 public:
  AnimatedModifier(const BuildContext& ctx, const View& content, AnimatableValue target)
      : Modifier(ctx, content), target_(target) {}
  // Tells the animator where the numbers should go and with which animation. value(true) later
  // reads the same channel while painting, so both calls must use the same key.
  void finalize() override { runtime().animator().target(channel(), target_, animation(), runtime().now()); }

 protected:
  // Gives the number on its way when `presented` is true, and the final target otherwise, for
  // callers that must not depend on a running animation.
  AnimatableValue value(bool presented) const {
    return presented ? runtime().animator().present(channel(), target_, runtime().now()) : target_;
  }

 private:
  // Derived from the element's key and not from the object, so an element built anew under the
  // same key picks up the animation already running. The constant keeps it apart from other
  // channels on that key.
  std::uint64_t channel() const { return mixKey(key(), 0xA417); }
  AnimatableValue target_;
};

class OpacityElement final : public AnimatedModifier {
 public:
  // A NaN would pass through std::clamp unchanged, so numbers that are not finite become 1 first.
  // Otherwise 1.7 gives 1 and -0.2 gives 0.
  OpacityElement(const BuildContext& ctx, const View& content, double opacity)
      : AnimatedModifier(ctx, content, {std::clamp(std::isfinite(opacity) ? opacity : 1.0, 0.0, 1.0), 0, 0, 0}) {}
  double opacityFactor(bool presented) const override { return value(presented)[0]; }

 protected:
  void draw(PaintContext& pc, Size) override {
    double o = value(true)[0];
    // The two limits avoid the cost of a layer: nothing is painted at 0 and the content is painted
    // directly at 1. The comparisons also cover a presented number outside that range.
    if (o <= 0) return;
    if (o >= 1) {
      paintChildren(pc);
      return;
    }
    // In between, the content is painted into one layer that fades as a whole, so overlapping
    // children do not show through one another.
    LayerStyle style;
    style.opacity = o;
    pc.painter.beginLayer(style);
    paintChildren(pc);
    pc.painter.endLayer();
  }
};

// Decides how EffectElement reads its numbers: an angle in radians in the first slot, or x and y
// in the first two for an offset or a scale.
enum class EffectKind { rotation, offset, scale };

// Moves the picture and not the layout: size and proposals are left alone, so neighbours keep
// their places while the content is turned, shifted or scaled.
class EffectElement final : public AnimatedModifier {
 public:
  EffectElement(const BuildContext& ctx, const View& content, EffectKind kind, AnimatableValue v, Point anchor)
      : AnimatedModifier(ctx, content, v), kind_(kind), anchor_(anchor) {}

 protected:
  Transform effect(Size size, bool presented) const override {
    AnimatableValue v = value(presented);
    if (kind_ == EffectKind::offset) return Transform::translation(v[0], v[1]);
    // The anchor is given in fractions of the size: (0.5, 0.5) in a 100 by 40 view is the point
    // (50, 20). An offset has returned by now, as it needs no anchor.
    double ax = anchor_.x * size.width, ay = anchor_.y * size.height;
    Transform core =
        kind_ == EffectKind::rotation ? Transform::rotation(Angle::ofRadians(v[0])) : Transform::scaling(v[0], v[1]);
    // Brings the anchor to the origin, applies the effect there and moves back, so the anchor
    // itself stays still. The steps apply from left to right: scaling by 2 around (50, 20) takes
    // (60, 20) to (10, 0), then (20, 0), then (70, 20). Another order would also displace the
    // view.
    return Transform::translation(-ax, -ay).concatenating(core).concatenating(Transform::translation(ax, ay));
  }

 private:
  EffectKind kind_;
  Point anchor_;
};

// The shadow's colour, radius and offset animate together.
class ShadowElement final : public Modifier {
 public:
  ShadowElement(const BuildContext& ctx, const View& content, Shadow shadow)
      : Modifier(ctx, content), shadow_(shadow) {}
  // A shadow has seven numbers, more than the four of an AnimatableValue, so it goes through the
  // animator's list form instead of AnimatedModifier.
  void finalize() override { runtime().animator().targetData(channel(), data(), animation(), runtime().now()); }

 protected:
  void draw(PaintContext& pc, Size) override {
    LayerStyle style;
    std::vector<double> v = runtime().animator().presentData(channel(), data(), runtime().now()).values;
    // The indices follow the order written in data(): 0 to 3 are the colour, 4 the radius, 5 and 6
    // the offset. Change both places together.
    style.shadow = Shadow{{v[0], v[1], v[2], v[3]}, v[4], {v[5], v[6]}};
    // The shadow belongs to the layer, so it is cast by the content as a whole and not by each
    // child separately.
    pc.painter.beginLayer(style);
    paintChildren(pc);
    pc.painter.endLayer();
  }

 private:
  std::uint64_t channel() const { return mixKey(key(), 0x5AD0); }
  AnimatableData data() const {
    const Color& c = shadow_.color;
    return {0x5AD0, {c.red, c.green, c.blue, c.opacity, shadow_.radius, shadow_.offset.x, shadow_.offset.y}};
  }
  Shadow shadow_;
};

class HitTestingElement final : public Modifier {
 public:
  HitTestingElement(const BuildContext& ctx, const View& content, bool enabled)
      : Modifier(ctx, content), enabled_(enabled) {}
  bool blocksHitTesting() const override { return !enabled_; }

 private:
  bool enabled_;
};

// Touches anywhere inside the shape reach the view, clear areas included.
class ContentShapeElement final : public Modifier {
 public:
  ContentShapeElement(const BuildContext& ctx, const View& content, Shape shape)
      : Modifier(ctx, content), shape_(shape) {}

 protected:
  // The point is in the element's own coordinates, and the outline is made from the size given, so
  // the touch area follows the layout.
  bool hitsSelf(Point p, Size size) const override { return shape_.path(Rect({0, 0}, size)).contains(p); }

 private:
  Shape shape_;
};

// Modifies the environment of its content; adds no element of its own.
class EnvironmentNode final : public ViewNode {
 public:
  EnvironmentNode(View content, std::function<void(EnvironmentValues&)> modify)
      : content_(std::move(content)), modify_(std::move(modify)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    // The runtime is given the key, the inherited environment, this node and the change, and
    // returns the environment the content is to be built with. The inherited one stays in the
    // context for siblings.
    auto env = ctx.runtime().environmentFor(ctx.key(), ctx.environmentPointer(), *this, modify_);
    // Returns the content's element itself, so layout and painting see no trace of this node; its
    // key segment still goes into the content's key.
    return content_.build(ctx.child(kContent).withEnvironment(std::move(env)));
  }

 private:
  View content_;
  std::function<void(EnvironmentValues&)> modify_;
};

class IdElement final : public Modifier {
 public:
  IdElement(const BuildContext& ctx, const View& content, std::string id)
      : Modifier(ctx, content), id_(std::move(id)) {}
  // Points into this element, so it must not be kept longer than the element lives.
  const std::string* identifier() const override { return &id_; }

 private:
  std::string id_;
};

class IdNode final : public ViewNode {
 public:
  IdNode(View content, std::string id) : content_(std::move(content)), id_(std::move(id)) {}
  // Two siblings with the same id under one parent get the same key and so would meet in the same
  // keyed state. Ids have to be unique within their parent.
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    // The id takes the place of the position in the parent, so the view keeps its key when it moves.
    BuildContext keyed = ctx.withKey(mixKey(ctx.parentKey(), hashKey("#" + id_)));
    // The element takes the new key, and the content's key is derived from it, so everything below
    // moves along with the id.
    return std::make_unique<IdElement>(keyed, content_, id_);
  }

 private:
  View content_;
  std::string id_;
};

class AccessibilityElement final : public Modifier {
 public:
  AccessibilityElement(const BuildContext& ctx, const View& content, AccessibilityInfo info)
      : Modifier(ctx, content), info_(std::move(info)) {}
  const AccessibilityInfo* accessibility() const override { return &info_; }

 private:
  AccessibilityInfo info_;
};

// Accessibility modifiers in a row merge into one element.
class AccessibilityNode final : public ViewNode {
 public:
  // When the content is itself an accessibility node, its info is the base and the outer, later
  // modifier wins field by field. A label "Save" followed by a hint gives one element with both;
  // two labels keep the second. An empty text counts as not given, so it cannot clear an inner
  // one. Any modifier in between, such as padding, stops the merge.
  AccessibilityNode(View content, AccessibilityInfo info) : content_(std::move(content)), info_(std::move(info)) {
    // Looking one level down is enough, because the inner node took over its own inner node when
    // it was made.
    if (auto inner = dynamic_cast<const AccessibilityNode*>(content_.node().get())) {
      AccessibilityInfo merged = inner->info_;
      if (!info_.label.empty()) merged.label = info_.label;
      if (!info_.hint.empty()) merged.hint = info_.hint;
      if (!info_.value.empty()) merged.value = info_.value;
      // The flag can be added but not taken away by a later modifier.
      merged.isButton = merged.isButton || info_.isButton;
      info_ = merged;
      // content_ is what holds the inner node, so it is replaced last, when the inner info has
      // already been copied.
      content_ = inner->content_;
    }
  }
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<AccessibilityElement>(ctx, content_, info_);
  }

 private:
  View content_;
  AccessibilityInfo info_;
};

View accessibility(const View& content, AccessibilityInfo info) {
  return View(std::make_shared<AccessibilityNode>(content, std::move(info)));
}

class LifecycleElement final : public Modifier {
 public:
  LifecycleElement(const BuildContext& ctx, const View& content, Action appear, Action disappear)
      : Modifier(ctx, content), appear_(std::move(appear)), disappear_(std::move(disappear)) {}
  // Just hands both actions to the runtime under this element's key and calls neither. One of the
  // two is empty, as onAppear and onDisappear each fill their own.
  void finalize() override { runtime().registerLifecycle(key(), appear_, disappear_); }

 private:
  Action appear_, disappear_;
};

// Compares a watched value with the previous update's; builds its content with the result in hand.
class WatchNode final : public ViewNode {
 public:
  using Equal = bool (*)(const std::any&, const std::any&);
  // A std::any cannot compare itself, so the caller supplies a function that knows the type
  // inside. An onChange passes an action and no animation; an animation trigger passes the
  // reverse.
  WatchNode(View content, std::any value, Equal equal, std::function<void(const std::any&)> action,
            std::optional<Animation> animation)
      : content_(std::move(content)),
        value_(std::move(value)),
        equal_(equal),
        action_(std::move(action)),
        animation_(std::move(animation)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    // Stores the new value and gets back the one from the previous update in a single step. A
    // second call in the same update would compare the value with itself and miss the change. On
    // the first build there is no previous value, so nothing counts as changed.
    auto previous = ctx.runtime().exchangeWatched(ctx.key(), value_);
    bool changed = previous && !equal_(*previous, value_);
    BuildContext inner = ctx.child(kContent);
    if (changed && action_) {
      // The action is deferred because the tree is still being built here. It captures copies
      // rather than this node, which may be gone when it runs.
      auto action = action_;
      auto value = value_;
      ctx.runtime().defer([action, value] { action(value); });
    }
    // The animation must be in the context before the content is built, as elements take it from
    // there. Without a change the content keeps the animation it inherits, so unrelated updates
    // are not animated by this trigger.
    if (changed && animation_) inner = inner.withAnimation(animation_);
    return content_.build(inner);
  }

 private:
  View content_;
  std::any value_;
  Equal equal_;
  std::function<void(const std::any&)> action_;
  std::optional<Animation> animation_;
};

class TransitionElement final : public Modifier {
 public:
  TransitionElement(const BuildContext& ctx, const View& content, Transition t) : Modifier(ctx, content), t_(t) {}
  void finalize() override { runtime().registerTransition(this, t_); }
  // Reports full opacity unless the presented state is asked for, so a view that is still fading
  // in counts as visible in its final state.
  double opacityFactor(bool presented) const override { return t_.fade && presented ? progress() : 1.0; }

 protected:
  // How far the view has arrived: 1 is in place, 0 is fully away. The resting value passed here is
  // 1.
  double progress() const {
    return runtime().animator().present(mixKey(key(), 0x7A45), {1, 0, 0, 0}, runtime().now())[0];
  }
  Transform effect(Size size, bool presented) const override {
    if (!presented || !t_.moveEdge) return Transform::identity();
    // The remaining share of the way, measured in the view's own size. With a height of 200,
    // progress 0.25 and the top edge, the view is drawn at -200 * 0.75 = -150.
    double away = 1 - progress();
    switch (*t_.moveEdge) {
      case Edges::top:
        return Transform::translation(0, -size.height * away);
      case Edges::bottom:
        return Transform::translation(0, size.height * away);
      case Edges::leading:
        return Transform::translation(-size.width * away, 0);
      case Edges::trailing:
        return Transform::translation(size.width * away, 0);
      // Combined sets such as Edges::horizontal name no single direction, so the view stays where
      // it is.
      default:
        return Transform::identity();
    }
  }
  void draw(PaintContext& pc, Size) override {
    // Limited for the fade alone; the movement uses the progress as it comes, so it can go past
    // its resting place if the progress exceeds 1.
    double o = t_.fade ? std::clamp(progress(), 0.0, 1.0) : 1.0;
    if (o >= 1) {
      paintChildren(pc);
      return;
    }
    if (o <= 0) return;
    LayerStyle style;
    style.opacity = o;
    pc.painter.beginLayer(style);
    paintChildren(pc);
    pc.painter.endLayer();
  }

 private:
  Transition t_;
};

}  // namespace

View View::frame(std::optional<double> width, std::optional<double> height, Alignment alignment) const {
  return wrap<FixedFrameElement>(*this, width, height, alignment);
}
View View::frame(const FlexFrame& bounds) const { return wrap<FlexFrameElement>(*this, bounds); }
View View::fixedSize(bool horizontal, bool vertical) const {
  return wrap<FixedSizeElement>(*this, horizontal, vertical);
}
View View::layoutPriority(double priority) const { return wrap<PriorityElement>(*this, priority); }
View View::padding(double amount) const { return padding(EdgeInsets::all(amount)); }
// Edges outside the set get 0, so padding(Edges::top, 8) leaves the other three sides untouched.
View View::padding(Edges edges, double amount) const { return padding(insets(edges, amount)); }
View View::padding(const EdgeInsets& e) const { return wrap<PaddingElement>(*this, e); }
// This view is the primary one and sets the size; the flag at the end puts the other view behind
// it, while overlay() puts it in front.
View View::background(const View& view, Alignment alignment) const {
  return View(std::make_shared<LayerNode>(*this, view, alignment, true));
}
View View::overlay(const View& view, Alignment alignment) const {
  return View(std::make_shared<LayerNode>(*this, view, alignment, false));
}
View View::clipShape(const Shape& shape) const { return wrap<ClipElement>(*this, shape); }
View View::clipped() const { return clipShape(Shape::rectangle()); }
View View::opacity(double value) const { return wrap<OpacityElement>(*this, value); }
View View::rotationEffect(Angle angle, Point unitAnchor) const {
  return wrap<EffectElement>(*this, EffectKind::rotation, AnimatableValue{angle.radians, 0, 0, 0}, unitAnchor);
}
// The anchor is a placeholder here, as an offset does not read it.
View View::offset(double x, double y) const {
  return wrap<EffectElement>(*this, EffectKind::offset, AnimatableValue{x, y, 0, 0}, Point{});
}
View View::scaleEffect(double scale, Point unitAnchor) const { return scaleEffect(scale, scale, unitAnchor); }
View View::scaleEffect(double x, double y, Point unitAnchor) const {
  return wrap<EffectElement>(*this, EffectKind::scale, AnimatableValue{x, y, 0, 0}, unitAnchor);
}
View View::shadow(const Color& color, double radius, double x, double y) const {
  Shadow s;
  s.color = color;
  s.radius = radius;
  s.offset = {x, y};
  return wrap<ShadowElement>(*this, s);
}
View View::allowsHitTesting(bool enabled) const { return wrap<HitTestingElement>(*this, enabled); }
View View::contentShape(const Shape& shape) const { return wrap<ContentShapeElement>(*this, shape); }
// Writes false or nothing at all. A disabled(false) inside a disabled part therefore cannot switch
// its content on again.
View View::disabled(bool disabled) const {
  return environmentModified([disabled](EnvironmentValues& env) {
    if (disabled) env.set<IsEnabledKey>(false);
  });
}
View View::font(const Font& font) const { return environment<FontKey>(font); }
View View::foregroundStyle(const Paint& paint) const { return environment<ForegroundKey>(paint); }
View View::tracking(double points) const { return environment<TrackingKey>(points); }
View View::lineLimit(std::optional<int> lines) const { return environment<LineLimitKey>(lines); }
View View::minimumScaleFactor(double factor) const { return environment<MinimumScaleFactorKey>(factor); }
View View::multilineTextAlignment(TextAlignment alignment) const {
  return environment<MultilineTextAlignmentKey>(alignment);
}
// Nodes are built from the outside in, so when two chained modifiers change the same key, the one
// nearer the content has the last word.
View View::environmentModified(std::function<void(EnvironmentValues&)> modify) const {
  return View(std::make_shared<EnvironmentNode>(*this, std::move(modify)));
}
View View::id(std::string_view id) const { return View(std::make_shared<IdNode>(*this, std::string(id))); }
// Numbers become text, so id(7) and id("7") name the same identity. The parameter hides the
// method's name, hence the explicit this.
View View::id(std::int64_t id) const { return this->id(std::to_string(id)); }
// Fills one field and leaves the rest empty, which AccessibilityNode reads as not given when it
// merges. The hint, value and button modifiers work the same way.
View View::accessibilityLabel(std::string label) const {
  AccessibilityInfo info;
  info.label = std::move(label);
  return accessibility(*this, std::move(info));
}
View View::accessibilityHint(std::string hint) const {
  AccessibilityInfo info;
  info.hint = std::move(hint);
  return accessibility(*this, std::move(info));
}
View View::accessibilityValue(std::string value) const {
  AccessibilityInfo info;
  info.value = std::move(value);
  return accessibility(*this, std::move(info));
}
View View::accessibilityButton() const {
  AccessibilityInfo info;
  info.isButton = true;
  return accessibility(*this, std::move(info));
}
View View::onAppear(Action action) const { return wrap<LifecycleElement>(*this, std::move(action), Action{}); }
View View::onDisappear(Action action) const { return wrap<LifecycleElement>(*this, Action{}, std::move(action)); }
View View::onChangeErased(std::any value, bool (*equal)(const std::any&, const std::any&),
                          std::function<void(const std::any&)> action) const {
  return View(std::make_shared<WatchNode>(*this, std::move(value), equal, std::move(action), std::nullopt));
}
View View::animationErased(const Animation& animation, std::any value,
                           bool (*equal)(const std::any&, const std::any&)) const {
  // The null action becomes an empty function, which WatchNode tests for before deferring
  // anything.
  return View(std::make_shared<WatchNode>(*this, std::move(value), equal, nullptr, animation));
}
View View::transition(const Transition& transition) const { return wrap<TransitionElement>(*this, transition); }

}  // namespace ui

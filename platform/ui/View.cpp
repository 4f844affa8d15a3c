// The view tree: keys, build contexts, groups, and the element base with its cached layout, painting and hit tests.
#include "platform/ui/View.h"
#include "platform/ui/internal/Element.h"

#include "platform/ui/Damage.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Runtime.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace ui {

// Turns view descriptions into a tree of elements, then measures, places, paints and hit-tests
// that tree. Building goes top down: a context carries key, environment and animation, each level
// mixes its own segment into the key, and the element copies what it needs from the context.
// Layout follows, with sizes remembered per proposal and parents placed before children, because a
// child's transform to the window starts from its parent's. Painting reads frames through the
// runtime's animator, so what is drawn may lag behind the placed frame, while hit tests use the
// placed frame.
std::uint64_t hashKey(std::string_view text) {
  std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

std::uint64_t typeKey(const std::type_info& type) { return hashKey(type.name()); }

std::string typeName(const std::type_info& type) {
  int status = 0;
  // `__cxa_demangle` returns a malloc'ed buffer, hence `std::free` as the deleter. When it fails,
  // the raw name is returned instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Only the address of `services` is kept, so it must outlive this context and every copy made from
// it.
BuildContext::BuildContext(const BuildServices& services, std::uint64_t key,
                           std::shared_ptr<const EnvironmentValues> env)
    : services_(&services), key_(key), env_(std::move(env)) {}

Runtime& BuildContext::runtime() const { return services_->runtime; }

StateStore& Scope::states() const { return ctx_.services().states; }
fnd::Defaults* Scope::settings() const { return ctx_.services().settings; }
Updater Scope::settingsUpdater() const { return ctx_.services().updater; }
double Scope::now() const { return ctx_.services().now; }

// `View::build` has already mixed in the node's class; the body's type is mixed in on top, and
// state names are hashed under the resulting key. The lambda refers to `inner` and this node by
// reference, so it is valid only during this call.
std::unique_ptr<Element> BodyNode::build(const BuildContext& ctx) const {
  BuildContext inner = ctx.withKey(mixKey(ctx.key(), typeKey(bodyType())));
  return buildRecorded(inner, *this, kBodySegment, [&]() -> View { return makeBody(inner); });
}

// Unlike `withKey`, which leaves `parentKey_` alone, this moves the current key there before
// mixing in the segment. Environment, animation and stack axis carry over unchanged.
BuildContext BuildContext::child(std::uint64_t segment) const {
  BuildContext c = *this;
  c.parentKey_ = key_;
  c.key_ = mixKey(key_, segment);
  return c;
}

BuildContext BuildContext::withKey(std::uint64_t key) const {
  BuildContext c = *this;
  c.key_ = key;
  return c;
}

BuildContext BuildContext::withEnvironment(std::shared_ptr<const EnvironmentValues> env) const {
  BuildContext c = *this;
  c.env_ = std::move(env);
  return c;
}

BuildContext BuildContext::withAnimation(const std::optional<Animation>& animation) const {
  BuildContext c = *this;
  c.animation_ = animation;
  return c;
}

BuildContext BuildContext::inStack(std::optional<Axis> axis) const {
  BuildContext c = *this;
  c.stackAxis_ = axis;
  return c;
}

View::View(const Color& color) : View(Fill(color)) {}
View::View(const LinearGradient& gradient) : View(Fill(gradient)) {}
View::View(const RadialGradient& gradient) : View(Fill(gradient)) {}

std::unique_ptr<Element> View::build(const BuildContext& ctx) const {
  // The kind of view is part of its identity: a different kind at the same place is a different view, with
  // state, animations and gestures of its own.
  if (!node_) return std::make_unique<EmptyElement>(ctx.withKey(mixKey(ctx.key(), 0xE3)));
  const ViewNode& node = *node_;
  // `typeid` on a polymorphic reference gives the node's dynamic class, so two kinds of node built
  // from the same context get different keys.
  return node.build(ctx.withKey(mixKey(ctx.key(), typeKey(typeid(node)))));
}

namespace {

// Children laid over each other, centred, when a group stands outside a stack.
class GroupElement final : public Element {
 public:
  GroupElement(const BuildContext& ctx, const std::vector<View>& views) : Element(ctx) {
    // The key segment is the index in the given list, empty views included. In {A, empty, B}, B
    // has segment 2 and keeps it when the middle view gains content.
    for (std::size_t i = 0; i < views.size(); ++i) buildChild(views[i], ctx.child(i));
  }
  bool isGroup() const override { return true; }

 protected:
  Size sizeThatFits(const ProposedSize& p) override { return overlaidSize(p); }
  void placeChildren(Size size) override { placeOverlaid(size, Alignment::center()); }
};

class GroupNode final : public ViewNode {
 public:
  explicit GroupNode(std::vector<View> views) : views_(std::move(views)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<GroupElement>(ctx, views_);
  }

 private:
  std::vector<View> views_;
};

// Negative sizes and NaN become 0, so -3 gives 0; infinity passes through. The NaN test comes
// first because `v < 0` is false for NaN.
double sanitized(double v) { return std::isnan(v) || v < 0 ? 0.0 : v; }

}  // namespace

View Group(std::vector<View> views) { return View(std::make_shared<GroupNode>(std::move(views))); }

// Flattens nested groups in order and drops empty elements: [A, Group[B, empty, Group[C]], D]
// becomes [A, B, C, D]. Keys stay as they were built under the groups.
void Element::spliceGroupChildren() {
  std::vector<std::unique_ptr<Element>> out;
  out.reserve(children_.size());
  std::function<void(std::unique_ptr<Element>&)> take = [&](std::unique_ptr<Element>& e) {
    if (e->isEmpty()) return;
    if (e->isGroup()) {
      // The group's children are moved out; the emptied group element is dropped.
      auto kids = e->takeChildren();
      for (auto& k : kids) take(k);
      return;
    }
    // A child taken from a group still points at the group element, which is destroyed when
    // `children_` is replaced below.
    e->setParent(this);
    out.push_back(std::move(e));
  };
  for (auto& e : children_) take(e);
  children_ = std::move(out);
}

// `animatedBelow_` starts from this element's own animation; `addChild` and `replaceChild` raise
// it for children that carry one.
Element::Element(const BuildContext& ctx)
    : key_(ctx.key()), env_(ctx.environmentPointer()), runtime_(&ctx.runtime()),
      animation_(ctx.animation()),
      animatedBelow_(animation_.has_value()) {}

Element::~Element() = default;

// A remembered proposal is answered without asking `sizeThatFits` again, so the size must depend
// on nothing that changes while the entry stands.
Size Element::measure(const ProposedSize& proposal) {
  for (int i = 0; i < cacheCount_; ++i) {
    if (cache_[i].proposal == proposal) return cache_[i].size;
  }
  Size s = sizeThatFits(proposal);
  s = {sanitized(s.width), sanitized(s.height)};
  cache_[cacheNext_] = {proposal, s};
  // The slot index wraps round, so a full cache overwrites its oldest entry.
  cacheNext_ = (cacheNext_ + 1) % int(cache_.size());
  cacheCount_ = std::min(cacheCount_ + 1, int(cache_.size()));
  return s;
}

// Compares only the proposals still remembered here, so an element that was never measured is like
// any other. Asking `other` also fills its cache.
bool Element::measuresAlike(Element& other) const {
  for (int i = 0; i < cacheCount_; ++i) {
    if (other.measure(cache_[i].proposal) != cache_[i].size) return false;
  }
  return true;
}

void Element::place(const Rect& frame, const ProposedSize& proposal) {
  // Parents are placed before their children, so the parent's place in the window is already this update's.
  const Transform parentToRoot = parent_ ? parent_->toRoot_ : Transform::identity();
  // Returning here skips the whole subtree. The parent's transform is part of the test because a
  // moved ancestor changes where the children are in the window even when this frame is the same.
  if (placed_ && frame == frame_ && proposal == proposal_ && parentToRoot == parentToRoot_) return;
  frame_ = frame;
  proposal_ = proposal;
  parentToRoot_ = parentToRoot;
  extent_.reset();
  unmark();
  // Must be set before `placeChildren`, since each child's `place` reads it.
  toRoot_ = transformToParent().concatenating(parentToRoot);
  placed_ = true;
  placeChildren(frame.size);
}

void Element::placeChildren(Size size) {
  for (auto& c : children_) {
    // The measured size is not used: each child gets this element's full size.
    c->measure(proposal_);
    c->place(Rect({0, 0}, size), proposal_);
  }
}

// Takes the maximum of each axis separately: children of 40x10 and 20x30 give 40x30, and no
// children give 0x0.
Size Element::overlaidSize(const ProposedSize& proposal) {
  Size s;
  for (auto& c : children_) {
    Size cs = c->measure(proposal);
    s.width = std::max(s.width, cs.width);
    s.height = std::max(s.height, cs.height);
  }
  return s;
}

// Measures with `proposal_`, which `place` stores just before it calls `placeChildren`; outside
// that order it would be an earlier placement's proposal.
void Element::placeOverlaid(Size size, Alignment alignment) {
  for (auto& c : children_) {
    Size cs = c->measure(proposal_);
    c->place(Rect({alignedOffset(alignment.horizontal, size.width, cs.width),
                   alignedOffset(alignment.vertical, size.height, cs.height)},
                  cs),
             proposal_);
  }
}

std::optional<double> Element::baseline(bool, Size) { return std::nullopt; }

Rect Element::presentedFrame() const {
  AnimatableValue f{frame_.origin.x, frame_.origin.y, frame_.size.width, frame_.size.height};
  AnimatableValue p = runtime_->animator().present(mixKey(key_, 0xF4A3E), f, runtime_->now());
  // An animation that overshoots can present a negative width or height, so these are held at 0;
  // the origin may be negative.
  return Rect(p[0], p[1], std::max(0.0, p[2]), std::max(0.0, p[3]));
}

// `paintHere` passes true and `transformToParent` passes false, so an override can tell drawing
// from placement and hit testing.
Transform Element::effect(Size, bool) const { return Transform::identity(); }

void Element::paint(PaintContext& pc) {
  if (pc.damage && pc.shown) {
    // An element the frame's scene does not know may reach anything.
    auto it = pc.shown->pieces.find(key_);
    if (it != pc.shown->pieces.end()) {
      const Rect& subtree = it->second.subtree;
      bool reaches = std::any_of(pc.damage->begin(), pc.damage->end(),
                                 [&](const Rect& r) { return !subtree.intersection(r).isEmpty(); });
      // Skips the children as well, which is why the test uses the bounds of the whole subtree.
      if (!reaches) return;
    }
  }
  if (pc.layers && pc.layers->paint(*this, pc)) return;
  if (!pc.scene) {
    paintHere(pc);
    return;
  }
  // Unchanged since the scene being brought up to date recorded it: what it drew there stands.
  if (pc.sceneMark && sceneMark_ == pc.sceneMark && pc.scene->keep(key_)) return;
  pc.scene->beginElement(key_);
  const Animator& animator = runtime_->animator();
  // Sets aside what was noted before this element, so the second take answers for this subtree
  // alone. If an earlier sibling is moving and this element is not, this one still gets its mark,
  // and the parent hears of the movement through the final note.
  const bool movedAround = animator.takeMovingRead();
  paintHere(pc);
  pc.scene->endElement();
  // What showed a value on its way to another draws otherwise next frame without changing: neither it nor
  // anything around it is kept from this painting.
  const bool moved = animator.takeMovingRead();
  sceneMark_ = moved ? 0 : pc.sceneMark;
  animator.noteMovingRead(movedAround || moved);
}

void Element::paintHere(PaintContext& pc) {
  if (defaultFade_) {
    // The fade's progress sits in the element's transition channel, as for an explicit transition.
    double o = runtime().animator().present(mixKey(key_, 0x7A45), {1, 0, 0, 0}, runtime().now())[0];
    if (o <= 0) return;
    if (o < 1) {
      LayerStyle style;
      // The opacity applies to the layer as a whole, so overlapping children fade as one picture
      // instead of showing through each other.
      style.opacity = o;
      pc.painter.beginLayer(style);
      // Cleared for the nested call so that it goes on to the drawing below instead of starting
      // another fade, then set again for the next painting.
      defaultFade_ = false;
      paintHere(pc);
      defaultFade_ = true;
      pc.painter.endLayer();
      return;
    }
  }
  Rect f = presentedFrame();
  Transform e = effect(f.size, true);
  // Moving back by the frame's origin is cheaper than a saved state, but in a scaled space it may leave the
  // transform a rounding step off; a scene being fingerprinted keeps its transforms exact, so that what an
  // element draws fingerprints alike whatever was drawn before it.
  if (e.isIdentity() && !pc.scene) {
    pc.painter.translate(f.origin.x, f.origin.y);
    draw(pc, f.size);
    pc.painter.translate(-f.origin.x, -f.origin.y);
  } else {
    // The saved state also covers effects that cannot be undone by an inverse, such as a scale to
    // 0.
    pc.painter.save();
    pc.painter.translate(f.origin.x, f.origin.y);
    pc.painter.concatenate(e);
    draw(pc, f.size);
    pc.painter.restore();
  }
}

void Element::draw(PaintContext& pc, Size) { paintChildren(pc); }

// Later children are painted over earlier ones; `hitTestLocal` relies on this order.
void Element::paintChildren(PaintContext& pc) {
  for (auto& c : children_) c->paint(pc);
}

// The effect works in the element's own coordinates, before the move to its frame: with a doubling
// about the origin and a frame at x = 50, local x = 10 becomes 20, then 70.
Transform Element::transformToParent() const {
  return effect(frame_.size, false).concatenating(Transform::translation(frame_.origin.x, frame_.origin.y));
}

// Walks up through the current frames and effects instead of reading the `toRoot_` stored at the
// last placement.
Transform Element::transformToRoot() const {
  Transform t = transformToParent();
  for (const Element* p = parent_; p; p = p->parent_) t = t.concatenating(p->transformToParent());
  return t;
}

// `p` is in the parent's coordinates. An element whose transform has no inverse, such as one
// scaled to 0, cannot be hit, and neither can its children.
bool Element::hitTest(Point p, std::vector<Element*>& chain) {
  if (blocksHitTesting()) return false;
  Transform t = transformToParent();
  if (!t.isInvertible()) return false;
  return hitTestLocal(t.inverted().apply(p), frame_.size, chain);
}

// Goes from the last child to the first, so the topmost wins. The chain fills from the innermost
// element outwards and stays untouched on a miss. Children are asked even when `p` lies outside
// `size`.
bool Element::hitTestLocal(Point p, Size size, std::vector<Element*>& chain) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if ((*it)->hitTest(p, chain)) {
      chain.push_back(this);
      return true;
    }
  }
  if (hitsSelf(p, size)) {
    chain.push_back(this);
    return true;
  }
  return false;
}

// Hands ownership to the caller, or returns null when `child` is not a direct child. The pointer
// is only compared, not followed.
std::unique_ptr<Element> Element::detachChild(const Element* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<Element> out = std::move(*it);
  children_.erase(it);
  // Clears the stored extent of this element and of each ancestor, since the subtree below them
  // has changed.
  for (Element* e = this; e; e = e->parent_) e->extent_.reset();
  unmark();
  out->parent_ = nullptr;
  return out;
}

// Puts `now` in the same slot, keeping the paint order, and returns the old child. It neither
// measures nor places the new one. On a null return nothing has changed in the tree, and the
// element passed in is destroyed with the parameter.
std::unique_ptr<Element> Element::replaceChild(const Element* old, std::unique_ptr<Element> now) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == old; });
  if (it == children_.end() || !now) return nullptr;
  if (now->animatedBelow_) animatedBelow_ = true;
  now->parent_ = this;
  std::unique_ptr<Element> out = std::exchange(*it, std::move(now));
  for (Element* e = this; e; e = e->parent_) e->extent_.reset();
  unmark();
  out->parent_ = nullptr;
  return out;
}

void Element::forgetAnimation() {
  // A subtree built without an animation, or already made to forget it, has nothing to forget.
  if (!animatedBelow_) return;
  animation_.reset();
  for (auto& c : children_) c->forgetAnimation();
  // Lets a second call return at once; adding an animated child raises the flag again.
  animatedBelow_ = false;
}

void Element::addChild(std::unique_ptr<Element> child) {
  // Read once, before the child is moved away, so the child's own subtree should be complete by
  // now.
  if (child->animatedBelow_) animatedBelow_ = true;
  unmark();
  child->setParent(this);
  children_.push_back(std::move(child));
}

// The returned pointer is owned by `children_`. It survives growth of the vector, but not a splice
// that drops the element as empty or as a group.
Element* Element::buildChild(const View& view, const BuildContext& ctx) {
  addChild(view.build(ctx));
  return children_.back().get();
}

// Builds the single child that `child()` stands for. The content has a context of its own, so its
// key and environment can differ from the wrapper's.
WrapperElement::WrapperElement(const BuildContext& ctx, const View& content, const BuildContext& contentCtx)
    : Element(ctx) {
  buildChild(content, contentCtx);
}

// Passes the size on unchanged and adds no offset, so the answer suits content that fills the
// wrapper from its origin.
std::optional<double> WrapperElement::baseline(bool first, Size size) { return child().baseline(first, size); }

}  // namespace ui

// Scroll views: the offset kept in view state, clamped to the content, moved by drags, wheels and scroll
// requests (found by id among built views or lazy containers, optionally animated), and the reader's proxy.
#include "platform/ui/ScrollView.h"

#include "platform/ui/Focus.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/internal/InputElements.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Shows one child through a clipped window and shifts it along a single axis. Drags, wheel steps
// and scroll requests don't move the child themselves: they change the shared ScrollState and
// invalidate the updater, and the next placeChildren turns that state into a position. In that
// layout a running motion sets the offset first, placeContent then measures, clamps and places the
// child, and a pending request is resolved last because it needs the frames that placement gives.
// ScrollProxy finds its reader's element by key and hands the request to the scroll views below
// it.
constexpr double kScrollSlop = 8;            // points a drag moves before it scrolls rather than taps
constexpr double kFrameInterval = 1.0 / 60;  // how often an animated scroll asks for a new frame
constexpr int kSettlePasses = 3;             // layouts spent settling a scroll request on rows built on the way

struct ScrollRequest {
  std::string id;
  Point anchor;
  std::optional<Animation> animation;
  // Stays empty until a layout has found the row within half a point of its target. The request is
  // dropped only when a later layout finds it there again with the same length.
  std::optional<double> settledLength;  // the content's length when the row was last found in place
};

struct ScrollMotion {
  double from = 0;
  double to = 0;
  double start = 0;
  Animation animation = Animation::linear();
  std::string id;  // the row it brings into place, settled once more when the motion ends
  Point anchor;
};

// Held by shared_ptr in a state slot under a key mixed from the view's own, so the gesture
// handlers and the element work on the same values.
struct ScrollState {
  double offset = 0;
  double maxOffset = 0;
  // Offset at which the current drag began, empty between drags. Its absence is how onChanged
  // recognises the first move.
  std::optional<double> dragStart;
  std::optional<ScrollRequest> request;
  std::optional<ScrollMotion> motion;
};

// Visits parents before children. Returning false skips only the subtree of that element; its
// siblings are still visited, so a search has to test for itself whether it is already done.
void walk(Element* e, const std::function<bool(Element*)>& visit) {
  if (!visit(e)) return;
  for (const auto& c : e->children()) walk(c.get(), visit);
}

class ScrollViewElement final : public ScrollElement {
 public:
  ScrollViewElement(const BuildContext& ctx, const View& content, Axis axis, bool indicators)
      : ScrollElement(ctx, content, ctx.child(std::uint64_t{0xC0}).inStack(std::nullopt)),
        axis_(axis),
        indicators_(indicators),
        state_(ctx.services().states.slot<ScrollState>(mixKey(ctx.key(), 0x5C01), ScrollState{})),
        updater_(ctx.services().updater) {
    // The handlers capture the state, updater and runtime but not `this`, so they don't depend on
    // which element instance built them.
    auto state = state_;
    auto updater = updater_;
    Runtime* runtime = &ctx.runtime();
    bool dismiss = ctx.environment().get<ScrollDismissesKeyboardKey>();
    bool vertical = axis == Axis::vertical;
    DragGesture drag;
    drag.minimumDistance = kScrollSlop;
    drag.axis = axis;  // a move across the axis first leaves the touch to what lies inside
    drag.coordinateSpace = CoordinateSpace::global;
    drag.onChanged = [state, updater, vertical, runtime, dismiss](const DragValue& v) {
      if (!state->dragStart) {
        // The first move takes over from any animation or pending request, which would otherwise
        // overwrite the dragged offset in the next layout.
        state->dragStart = state->offset;
        state->motion.reset();
        state->request.reset();
        if (dismiss) runtime->focus().clear();
      }
      double moved = vertical ? v.translation.y : v.translation.x;
      // The translation counts from the start of the drag, hence the stored start. From 100, a
      // move of -30 gives 130, or 120 when maxOffset is 120.
      state->offset = std::clamp(*state->dragStart - moved, 0.0, state->maxOffset);
      updater.invalidate();
    };
    drag.onEnded = [state](const DragValue&) { state->dragStart.reset(); };
    drag.onCancelled = [state] { state->dragStart.reset(); };
    gesture_ = std::make_shared<const Gesture>(drag);
    dismissesKeyboard_ = dismiss;
  }
  std::shared_ptr<const Gesture> gesture() const override { return gesture_; }
  Axis axis() const override { return axis_; }
  double offset() const override { return state_->offset; }
  // Clamps against the maxOffset of the last layout and returns true only if the offset changed.
  // At 95 of 100 a delta of 10 moves to 100 and returns true; the next one returns false and
  // leaves motion, request and focus alone.
  bool scrollBy(double delta) override {
    if (!std::isfinite(delta)) return false;
    double next = std::clamp(state_->offset + delta, 0.0, state_->maxOffset);
    if (next == state_->offset) return false;
    state_->offset = next;
    state_->motion.reset();
    state_->request.reset();
    if (dismissesKeyboard_) runtime().focus().clear();
    updater_.invalidate();
    return true;
  }
  // Replaces a request still pending. The target can't be worked out here, as it depends on frames
  // that the next layout settles.
  void requestScroll(const std::string& id, Point anchor, std::optional<Animation> animation) override {
    state_->request = ScrollRequest{id, anchor, animation, std::nullopt};
    updater_.invalidate();
  }

 protected:
  ProposedSize contentProposal(const ProposedSize& p) const {
    return axis_ == Axis::vertical ? ProposedSize{p.width, std::nullopt} : ProposedSize{std::nullopt, p.height};
  }
  // An absent or infinite offer falls back to the content's length, so an unbounded parent doesn't
  // make the scroll view infinite.
  static double take(std::optional<double> offered, double content) {
    return offered && std::isfinite(*offered) ? *offered : content;
  }
  Size sizeThatFits(const ProposedSize& p) override {
    Size c = child().measure(contentProposal(p));
    return {take(p.width, c.width), take(p.height, c.height)};
  }
  void placeChildren(Size size) override {
    ScrollState& s = *state_;
    if (s.motion) {
      double now = runtime().now();
      double elapsed = now - s.motion->start;
      if (elapsed >= s.motion->animation.duration()) {
        s.offset = s.motion->to;
        // The motion aimed at a target computed before the rows on the way were built. Asking for
        // the same row again without animation corrects what is left of the error.
        s.request = ScrollRequest{s.motion->id, s.motion->anchor, std::nullopt, std::nullopt};
        s.motion.reset();
      } else {
        s.offset = s.motion->from + (s.motion->to - s.motion->from) * s.motion->animation.progress(elapsed);
        // Each frame asks for the next; without this the motion would wait for something else to
        // cause a layout.
        runtime().requestWake(now + kFrameInterval);
      }
    }
    placeContent(size);
    if (!s.request) return;
    // Rows a lazy stack builds on the way may differ from its estimates: settle on the row as laid out. The
    // request stays until a layout finds the row in place on content of unchanged length, as each pass may
    // measure more rows.
    for (int pass = 0; pass < kSettlePasses; ++pass) {
      std::optional<double> target = targetOffset(*s.request, size);
      if (!target) {
        // An id found nowhere is dropped, so later layouts don't search the tree for it again.
        s.request.reset();
        return;
      }
      if (s.request->animation) {
        // Starts from the offset as it stands, so a request made during another motion carries on
        // from where that one has got to. The request is consumed here and comes back when the
        // motion ends.
        s.motion =
            ScrollMotion{s.offset, *target, runtime().now(), *s.request->animation, s.request->id, s.request->anchor};
        s.request.reset();
        runtime().requestWake(runtime().now() + kFrameInterval);
        return;
      }
      if (std::abs(*target - s.offset) < 0.5) {
        // In place on a content as long as last time: nothing is left to measure.
        double length = axis_ == Axis::vertical ? content_.height : content_.width;
        // Only pass 0 sees the row before this layout has moved anything. For example, one layout
        // moves the offset and pass 1 records a length of 2000; if the next finds the row in place
        // at pass 0 and the length still 2000, the request ends. At 2100 it records that and waits
        // for another layout.
        if (pass == 0 && s.request->settledLength == length) {
          s.request.reset();
        } else {
          s.request->settledLength = length;
        }
        return;
      }
      s.offset = *target;
      s.motion.reset();
      placeContent(size);
    }
  }
  void draw(PaintContext& pc, Size size) override {
    pc.painter.save();
    pc.painter.clip(Path::rect(Rect({0, 0}, size)));
    paintChildren(pc);
    pc.painter.restore();
    // With nothing to scroll there is no bar, which also keeps maxOffset from being zero in the
    // division below.
    if (!indicators_ || state_->maxOffset <= 0) return;
    bool vertical = axis_ == Axis::vertical;
    double length = vertical ? size.height : size.width;
    double total = vertical ? content_.height : content_.width;
    // The bar is to the window as the window is to the content, but at least 12 points long. A 500
    // point window on 2000 points of content gives 125; at offset 750 of 1500 it starts at 187.5.
    double bar = std::max(12.0, length * length / total);
    double at = (length - bar) * state_->offset / state_->maxOffset;
    Rect r = vertical ? Rect(size.width - 4, at, 2.5, bar) : Rect(at, size.height - 4, bar, 2.5);
    pc.painter.fill(Path::rect(r), Color::gray(0.6, 0.5));
  }
  bool hitTestLocal(Point p, Size size, std::vector<Element*>& chain) override {
    // Content reaches beyond the window, so a point outside is refused before the children can
    // claim it.
    if (!Rect({0, 0}, size).contains(p)) return false;
    return ScrollElement::hitTestLocal(p, size, chain);
  }
  bool hitsSelf(Point p, Size size) const override { return Rect({0, 0}, size).contains(p); }

 private:
  void placeContent(Size size) {
    ScrollState& s = *state_;
    ProposedSize cp = contentProposal(ProposedSize::of(size));
    Size c = child().measure(cp);
    bool vertical = axis_ == Axis::vertical;
    s.maxOffset = std::max(0.0, vertical ? c.height - size.height : c.width - size.width);
    // Content may have shrunk since the offset was set: 750 becomes 300 when only 300 points
    // remain to scroll. The motion's target is held to the same range.
    s.offset = std::isfinite(s.offset) ? std::clamp(s.offset, 0.0, s.maxOffset) : 0.0;
    if (s.motion) s.motion->to = std::clamp(s.motion->to, 0.0, s.maxOffset);
    Point origin =
        vertical ? Point{(size.width - c.width) / 2, -s.offset} : Point{-s.offset, (size.height - c.height) / 2};
    child().place(Rect(origin, c), cp);
    content_ = c;
  }

  // The frame of `e` (in its own space `local`) in this scroll view's space.
  Rect inScrollSpace(Element* e, const Rect& local) const {
    Transform t = e->transformToParent();
    // Stops below this element, leaving out its own transform. The result includes the current
    // scroll shift, since the child was placed at minus the offset.
    for (Element* p = e->parent(); p && p != this; p = p->parent()) t = t.concatenating(p->transformToParent());
    return t.apply(local);
  }

  // Where the request wants the offset: built views with the id first, then the lazy containers' items.
  std::optional<double> targetOffset(const ScrollRequest& r, Size size) {
    std::optional<Rect> found;
    walk(&child(), [&](Element* e) {
      if (found) return false;
      if (const std::string* id = e->identifier(); id && *id == r.id) {
        found = inScrollSpace(e, Rect({0, 0}, e->frame().size));
        return false;
      }
      return true;
    });
    // Built views win because their frames are real, while a lazy container may only estimate
    // where an unbuilt item lies.
    if (!found) {
      walk(&child(), [&](Element* e) {
        if (found) return false;
        if (auto* lazy = dynamic_cast<LazyContainer*>(e)) {
          if (std::optional<Rect> item = lazy->frameOfItem(r.id)) found = inScrollSpace(e, *item);
        }
        return !found;
      });
    }
    if (!found) return std::nullopt;
    const ScrollState& s = *state_;
    bool vertical = axis_ == Axis::vertical;
    double at = vertical ? found->origin.y : found->origin.x;
    double length = vertical ? found->size.height : found->size.width;
    double visible = vertical ? size.height : size.width;
    double anchor = vertical ? r.anchor.y : r.anchor.x;
    // `at` is measured in the window, so the offset is added back. With offset 100, a 50 point row
    // at 350, a 500 point window and anchor 0.5, this gives 100 + 350 - 225 = 225, which centres
    // the row. The clamp means a row near the end counts as in place even if it can't reach its
    // anchor.
    double want = s.offset + at - anchor * (visible - length);
    return std::isfinite(want) ? std::clamp(want, 0.0, s.maxOffset) : s.offset;
  }

  Axis axis_;
  bool indicators_;
  bool dismissesKeyboard_ = false;
  std::shared_ptr<ScrollState> state_;
  Updater updater_;
  std::shared_ptr<const Gesture> gesture_;
  Size content_;
};

class ScrollNode final : public ViewNode {
 public:
  ScrollNode(View content, Axis axis, bool indicators)
      : content_(std::move(content)), axis_(axis), indicators_(indicators) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<ScrollViewElement>(ctx, content_, axis_, indicators_);
  }

 private:
  View content_;
  Axis axis_;
  bool indicators_;
};

// Gives the reader an element under its own key, which is what scrollTo looks up.
class ReaderElement final : public WrapperElement {
 public:
  using WrapperElement::WrapperElement;
};

class ReaderNode final : public ViewNode {
 public:
  explicit ReaderNode(std::function<View(const ScrollProxy&)> content) : content_(std::move(content)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    ScrollProxy proxy(&ctx.runtime(), ctx.key());
    View content = content_ ? content_(proxy) : View();
    return std::make_unique<ReaderElement>(ctx, content, ctx.child(std::uint64_t{0xC0}));
  }

 private:
  std::function<View(const ScrollProxy&)> content_;
};

}  // namespace

void ScrollProxy::scrollTo(const std::string& id, Point anchor, std::optional<Animation> animation) const {
  Element* reader = runtime_ ? runtime_->element(readerKey_) : nullptr;
  if (!reader) return;
  walk(reader, [&](Element* e) {
    // Each scroll view below the reader gets the request, nested ones too; those without the id
    // drop it in their next layout.
    if (auto* s = dynamic_cast<ScrollElement*>(e)) s->requestScroll(id, anchor, animation);
    return true;
  });
}

View ScrollView(Axis axis, View content, bool showsIndicators) {
  return View(std::make_shared<ScrollNode>(std::move(content), axis, showsIndicators));
}

View ScrollViewReader(std::function<View(const ScrollProxy&)> content) {
  return View(std::make_shared<ReaderNode>(std::move(content)));
}

}  // namespace ui

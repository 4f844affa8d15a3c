// Scroll views: the offset kept in view state, clamped to the content, moved by drags and wheels.
#include "platform/ui/ScrollView.h"

#include "platform/ui/Painter.h"
#include "platform/ui/Runtime.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr double kScrollSlop = 8;  // points a drag moves before it scrolls rather than taps

struct ScrollState {
  double offset = 0;
  double maxOffset = 0;
  std::optional<double> dragStart;
};

class ScrollViewElement final : public ScrollElement {
 public:
  ScrollViewElement(const BuildContext& ctx, const View& content, Axis axis, bool indicators)
      : ScrollElement(ctx, content, ctx.child(std::uint64_t{0xC0}).inStack(std::nullopt)),
        axis_(axis),
        indicators_(indicators),
        state_(ctx.services().states.slot<ScrollState>(mixKey(ctx.key(), 0x5C01), ScrollState{})),
        updater_(ctx.services().updater) {
    auto state = state_;
    auto updater = updater_;
    bool vertical = axis == Axis::vertical;
    DragGesture drag;
    drag.minimumDistance = kScrollSlop;
    drag.coordinateSpace = CoordinateSpace::global;
    drag.onChanged = [state, updater, vertical](const DragValue& v) {
      if (!state->dragStart) state->dragStart = state->offset;
      double moved = vertical ? v.translation.y : v.translation.x;
      state->offset = std::clamp(*state->dragStart - moved, 0.0, state->maxOffset);
      updater.invalidate();
    };
    drag.onEnded = [state](const DragValue&) { state->dragStart.reset(); };
    drag.onCancelled = [state] { state->dragStart.reset(); };
    gesture_ = std::make_shared<const Gesture>(drag);
  }
  std::shared_ptr<const Gesture> gesture() const override { return gesture_; }
  Axis axis() const override { return axis_; }
  double offset() const override { return state_->offset; }
  bool scrollBy(double delta) override {
    double next = std::clamp(state_->offset + delta, 0.0, state_->maxOffset);
    if (next == state_->offset) return false;
    state_->offset = next;
    updater_.invalidate();
    return true;
  }

 protected:
  ProposedSize contentProposal(const ProposedSize& p) const {
    return axis_ == Axis::vertical ? ProposedSize{p.width, std::nullopt} : ProposedSize{std::nullopt, p.height};
  }
  static double take(std::optional<double> offered, double content) {
    return offered && std::isfinite(*offered) ? *offered : content;
  }
  Size sizeThatFits(const ProposedSize& p) override {
    Size c = child().measure(contentProposal(p));
    return {take(p.width, c.width), take(p.height, c.height)};
  }
  void placeChildren(Size size) override {
    ProposedSize cp = contentProposal(ProposedSize::of(size));
    Size c = child().measure(cp);
    bool vertical = axis_ == Axis::vertical;
    state_->maxOffset = std::max(0.0, vertical ? c.height - size.height : c.width - size.width);
    state_->offset = std::clamp(state_->offset, 0.0, state_->maxOffset);
    Point origin = vertical ? Point{(size.width - c.width) / 2, -state_->offset}
                            : Point{-state_->offset, (size.height - c.height) / 2};
    child().place(Rect(origin, c), cp);
    content_ = c;
  }
  void draw(PaintContext& pc, Size size) override {
    pc.painter.save();
    pc.painter.clip(Path::rect(Rect({0, 0}, size)));
    paintChildren(pc);
    pc.painter.restore();
    if (!indicators_ || state_->maxOffset <= 0) return;
    bool vertical = axis_ == Axis::vertical;
    double length = vertical ? size.height : size.width;
    double total = vertical ? content_.height : content_.width;
    double bar = std::max(12.0, length * length / total);
    double at = (length - bar) * state_->offset / state_->maxOffset;
    Rect r = vertical ? Rect(size.width - 4, at, 2.5, bar) : Rect(at, size.height - 4, bar, 2.5);
    pc.painter.fill(Path::rect(r), Color::gray(0.6, 0.5));
  }
  bool hitTestLocal(Point p, Size size, std::vector<Element*>& chain) override {
    if (!Rect({0, 0}, size).contains(p)) return false;
    return ScrollElement::hitTestLocal(p, size, chain);
  }
  bool hitsSelf(Point p, Size size) const override { return Rect({0, 0}, size).contains(p); }

 private:
  Axis axis_;
  bool indicators_;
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

}  // namespace

View ScrollView(Axis axis, View content, bool showsIndicators) {
  return View(std::make_shared<ScrollNode>(std::move(content), axis, showsIndicators));
}

}  // namespace ui

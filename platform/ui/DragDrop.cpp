// Drag and drop: the drag source and drop target modifiers and the session between them.
#include "platform/ui/DragDrop.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/internal/InputElements.h"

namespace ui {
namespace {

// Carries one dragged item across the element tree and reports it to at most one drop target at a
// time. onDrop wraps a view in a node whose element exposes the delegate; the session finds such
// elements by hit testing on each move and remembers the current one by key and delegate. A target
// that was entered later hears either an exit or the drop itself. Both drop and cancel end the
// session, after which further moves are ignored.
class DropTargetElement final : public DropElement {
 public:
  DropTargetElement(const BuildContext& ctx, const View& content, std::shared_ptr<DropDelegate> delegate)
      : DropElement(ctx, content, ctx.child(std::uint64_t{0xC0})), delegate_(std::move(delegate)) {}
  std::shared_ptr<DropDelegate> dropDelegate() const override { return delegate_; }

 private:
  std::shared_ptr<DropDelegate> delegate_;
};

class DropNode final : public ViewNode {
 public:
  DropNode(View content, std::shared_ptr<DropDelegate> delegate)
      : content_(std::move(content)), delegate_(std::move(delegate)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<DropTargetElement>(ctx, content_, delegate_);
  }

 private:
  View content_;
  std::shared_ptr<DropDelegate> delegate_;
};

}  // namespace

View View::onDrag(std::function<DragItem()> makeItem, std::function<void(bool)> ended) const {
  return gesture(DragSourceGesture{std::move(makeItem), std::move(ended)});
}

View View::onDrop(std::shared_ptr<DropDelegate> delegate) const {
  return View(std::make_shared<DropNode>(*this, std::move(delegate)));
}

DragSession::DragSession(Runtime& runtime, DragItem item, std::function<void(bool)> ended)
    : runtime_(runtime), item_(std::move(item)), ended_(std::move(ended)) {}

// Destroying a session that is still running ends it as a refused drop, so the ended callback
// still runs, with false.
DragSession::~DragSession() { cancel(); }

DropInfo DragSession::info(std::uint64_t key, Point window) const {
  DropInfo i;
  i.items = {item_};
  i.location = window;
  // Gives the delegate a point in its own element's coordinates; when the key is no longer in the
  // tree, the window point stays.
  if (Element* e = runtime_.element(key)) i.location = e->transformToRoot().inverted().apply(window);
  return i;
}

void DragSession::move(Point window) {
  if (finished_) return;
  // The innermost drop target under the pointer that accepts the item.
  std::optional<std::uint64_t> next;
  std::shared_ptr<DropDelegate> nextDelegate;
  for (Element* e : runtime_.hitTest(window)) {
    auto* d = dynamic_cast<DropElement*>(e);
    if (!d || !d->dropDelegate()) continue;
    // A target that refuses does not block the search: the next hit is asked instead. This runs
    // again on every move.
    if (!d->dropDelegate()->validateDrop(info(d->key(), window))) continue;
    next = d->key();
    nextDelegate = d->dropDelegate();
    break;
  }
  if (next != target_) {
    // Must come before target_ and delegate_ are replaced, since it tells the old target about the
    // exit.
    leave(window);
    target_ = next;
    delegate_ = nextDelegate;
    if (delegate_) delegate_->dropEntered(info(*target_, window));
  } else if (nextDelegate) {
    delegate_ = nextDelegate;  // the rebuilt view's delegate
  }
  if (delegate_) delegate_->dropUpdated(info(*target_, window));
}

void DragSession::leave(Point window) {
  if (delegate_ && target_) delegate_->dropExited(info(*target_, window));
  delegate_.reset();
  target_.reset();
}

void DragSession::drop(Point window) {
  if (finished_) return;
  // Settles the target at the release point first, so a delegate may be entered and updated just
  // before it performs the drop.
  move(window);
  bool accepted = false;
  if (delegate_ && target_) accepted = delegate_->performDrop(info(*target_, window));
  delegate_.reset();
  target_.reset();
  finish(accepted);
}

void DragSession::cancel() {
  if (finished_) return;
  if (delegate_ && target_) {
    DropInfo i;
    i.items = {item_};
    delegate_->dropExited(i);
  }
  delegate_.reset();
  target_.reset();
  finish(false);
}

void DragSession::treeRebuilt() {
  // A target whose key survived the rebuild is kept; the next move picks up its new delegate.
  if (finished_ || !target_ || runtime_.element(*target_)) return;
  DropInfo i;
  i.items = {item_};
  if (delegate_) delegate_->dropExited(i);
  delegate_.reset();
  target_.reset();
}

void DragSession::finish(bool accepted) {
  // Set before the callback, so that a cancel made from inside it returns at once instead of
  // reporting the end twice.
  finished_ = true;
  if (ended_) ended_(accepted);
}

}  // namespace ui

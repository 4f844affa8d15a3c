// Preferences: sources give their value once laid out; readers fold their subtree's values after each update.
#include "platform/ui/Preference.h"

#include "platform/ui/Runtime.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/internal/InputElements.h"

namespace ui {
namespace {

// Wraps a view's content in an element that can make a value from its geometry, or in one that
// gathers such values. A source does nothing by itself: its value is made when a reader above it
// walks the tree in finalize. The reader matches sources by tag, folds their values onto the
// default, swaps the result with the one the runtime holds under its key, and defers the action if
// the two differ. Frames and transforms must be settled by then, since the values are computed
// from them.
constexpr std::uint64_t kContent = 0xC0;

class PreferenceSourceElement final : public WrapperElement {
 public:
  PreferenceSourceElement(const BuildContext& ctx, const View& content, const void* tag,
                          std::function<std::any(const Element&)> make)
      : WrapperElement(ctx, content, ctx.child(kContent)), tag_(tag), make_(std::move(make)) {}
  const void* tag() const { return tag_; }
  std::any value() const { return make_(*this); }
  bool givesPreference() const override { return true; }

 private:
  const void* tag_;
  std::function<std::any(const Element&)> make_;
};

class PreferenceReaderElement final : public WrapperElement {
 public:
  PreferenceReaderElement(const BuildContext& ctx, const View& content, PreferenceOps ops,
                          std::function<void(const std::any&)> action)
      : WrapperElement(ctx, content, ctx.child(kContent)), ops_(std::move(ops)), action_(std::move(action)) {}
  void finalize() override {
    std::any gathered = ops_.defaultValue();
    gather(child(), gathered);
    auto previous = runtime().exchangePreference(key(), gathered);
    // With no earlier value the comparison is skipped, so the first result is reported even when
    // it equals the default.
    if (previous && ops_.equal(*previous, gathered)) return;
    auto action = action_;
    // The lambda holds copies of the action and the value, so it does not touch this element when
    // it runs later.
    runtime().defer([action, gathered] { action(gathered); });
  }

 private:
  // Folds an element before its children and goes on below a match: a source A around a source B,
  // followed by a sibling C, folds as A, B, C.
  void gather(const Element& e, std::any& gathered) const {
    if (auto s = dynamic_cast<const PreferenceSourceElement*>(&e); s && s->tag() == ops_.tag) {
      ops_.reduce(gathered, s->value());
    }
    for (const auto& c : e.children()) gather(*c, gathered);
  }
  PreferenceOps ops_;
  std::function<void(const std::any&)> action_;
};

template <class E, class... Args>
class Node final : public ViewNode {
 public:
  Node(View content, Args... args) : content_(std::move(content)), args_(std::move(args)...) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::apply([&](const Args&... a) { return std::make_unique<E>(ctx, content_, a...); }, args_);
  }

 private:
  View content_;
  std::tuple<Args...> args_;
};

using SourceNode = Node<PreferenceSourceElement, const void*, std::function<std::any(const Element&)>>;

}  // namespace

// Joins the element's own box with its children's extents, mapped into its space: a 100 by 50
// element whose 40 by 40 child is moved by (80, 0) reaches 120 by 50. Scrolling or clipping
// elements count only their own box.
Rect contentExtent(const Element& e) {
  // Worked out once per layout: a subtree that was not laid out again reaches where it did.
  if (e.extent_) return *e.extent_;
  Rect extent({0, 0}, e.frame().size);
  if (!dynamic_cast<const ScrollElement*>(&e) && !e.clipsContent()) {
    for (const auto& c : e.children()) extent = extent.united(c->transformToParent().apply(contentExtent(*c)));
  }
  e.extent_ = extent;
  return extent;
}

View preferenceSource(const View& content, const void* tag, std::function<std::any(const Rect&)> make) {
  return View(std::make_shared<SourceNode>(content, tag, [make = std::move(make)](const Element& self) {
    // The box starts at (0, 0) because the transform already carries the element's position.
    return make(self.transformToRoot().apply(Rect({0, 0}, self.frame().size)));
  }));
}

View extentPreferenceSource(const View& content, const void* tag, std::function<std::any(const Rect&)> make) {
  return View(std::make_shared<SourceNode>(
      content, tag, [make = std::move(make)](const Element& self) { return make(contentExtent(self)); }));
}

View preferenceReader(const View& content, PreferenceOps ops, std::function<void(const std::any&)> action) {
  return View(std::make_shared<Node<PreferenceReaderElement, PreferenceOps, std::function<void(const std::any&)>>>(
      content, std::move(ops), std::move(action)));
}

}  // namespace ui

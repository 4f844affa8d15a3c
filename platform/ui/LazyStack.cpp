// The lazy vertical stack: row heights remembered in view state, estimates for rows never built, and the rows
// near the enclosing scroll view's visible area built and placed during layout.
#include "platform/ui/LazyStack.h"

#include "platform/ui/Runtime.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

namespace ui {
namespace {

// Sizes of the rows measured so far, at the width they were placed at (a new width measures them again).
struct RowCache {
  std::optional<double> width;
  std::unordered_map<std::string, Size> sizes;
};

class LazyVStackElement final : public Element, public LazyContainer {
 public:
  LazyVStackElement(const BuildContext& ctx, LazyVStackOptions options,
                    std::shared_ptr<const std::vector<LazyItem>> items)
      : Element(ctx),
        ctx_(ctx.inStack(std::nullopt)),
        options_(options),
        items_(std::move(items)),
        cache_(ctx.services().states.slot<RowCache>(mixKey(ctx.key(), 0x1A2E), RowCache{})) {
    if (!std::isfinite(options_.spacing) || options_.spacing < 0) options_.spacing = 0;
    if (!std::isfinite(options_.estimatedRowHeight) || options_.estimatedRowHeight < 0) options_.estimatedRowHeight = 0;
  }

  std::optional<Rect> frameOfItem(const std::string& id) const override {
    double y = 0, guess = estimate();
    for (const LazyItem& item : *items_) {
      double h = height(item.id, guess);
      if (item.id == id) return Rect(0, y, frame().size.width, h);
      y += h + options_.spacing;
    }
    return std::nullopt;
  }

 protected:
  Size sizeThatFits(const ProposedSize& p) override {
    std::optional<double> width = p.width && std::isfinite(*p.width) ? p.width : std::nullopt;
    const RowCache& c = *cache_;
    double total = 0, widest = 0, guess = estimate();
    for (const LazyItem& item : *items_) {
      total += height(item.id, guess);
      if (auto it = c.sizes.find(item.id); it != c.sizes.end()) widest = std::max(widest, it->second.width);
    }
    if (!items_->empty()) total += options_.spacing * double(items_->size() - 1);
    return {width ? *width : widest, total};
  }

  void placeChildren(Size size) override {
    const std::vector<LazyItem>& items = *items_;
    std::optional<std::pair<double, double>> window = visibleWindow();
    ProposedSize rowProposal{proposal().width && std::isfinite(*proposal().width) ? proposal().width : std::nullopt,
                             std::nullopt};
    // Heights belong to the width the rows are placed at (containers probing other widths reuse them).
    if (cache_->width != rowProposal.width) {
      cache_->width = rowProposal.width;
      cache_->sizes.clear();
    }
    bool changed = false;
    double y = 0, guess = estimate();
    for (std::size_t i = 0; i < items.size(); ++i) {
      double h = height(items[i].id, guess);
      bool near = !window || (y + h >= window->first && y <= window->second);
      y += h + options_.spacing;
      if (!near) continue;
      Element* row = built(i);
      Size s = row->measure(rowProposal);
      Size& known = cache_->sizes[items[i].id];
      if (std::abs(known.height - s.height) > 0.01 || std::abs(known.width - s.width) > 0.01) changed = true;
      known = s;
    }
    // Place the built rows with the heights just measured.
    y = 0;
    guess = estimate();
    for (std::size_t i = 0; i < items.size(); ++i) {
      double h = height(items[i].id, guess);
      if (auto it = rows_.find(i); it != rows_.end()) {
        Size s = it->second->measure(rowProposal);
        it->second->place(Rect({alignedOffset(options_.alignment, size.width, s.width), y}, s), rowProposal);
      }
      y += h + options_.spacing;
    }
    // Heights that differ from what the stack answered are laid out again in the next pass.
    if (changed) runtime().invalidate();
  }

 private:
  double estimate() const {
    const RowCache& c = *cache_;
    if (c.sizes.empty()) return options_.estimatedRowHeight;
    double sum = 0;
    for (const auto& [id, s] : c.sizes) sum += s.height;
    return sum / double(c.sizes.size());
  }
  // A row's measured height, or `guess` for a row never measured.
  double height(const std::string& id, double guess) const {
    auto it = cache_->sizes.find(id);
    return it != cache_->sizes.end() ? it->second.height : guess;
  }

  // The part of the stack the enclosing vertical scroll view shows, widened by one visible height on each
  // side; none outside a vertical scroll view.
  std::optional<std::pair<double, double>> visibleWindow() const {
    Transform toScroll = transformToParent();
    for (Element* p = parent(); p; p = p->parent()) {
      if (auto* scroll = dynamic_cast<ScrollElement*>(p)) {
        if (scroll->axis() != Axis::vertical || !toScroll.isInvertible()) return std::nullopt;
        Rect visible = toScroll.inverted().apply(Rect({0, 0}, scroll->frame().size));
        double margin = visible.size.height;
        return std::pair{visible.origin.y - margin, visible.origin.y + visible.size.height + margin};
      }
      toScroll = toScroll.concatenating(p->transformToParent());
    }
    return std::nullopt;
  }

  Element* built(std::size_t i) {
    if (auto it = rows_.find(i); it != rows_.end()) return it->second;
    const LazyItem& item = (*items_)[i];
    View row = item.make ? item.make() : View();
    Element* e = buildChild(row.id(item.id), ctx_.child(hashKey(item.id)));
    rows_[i] = e;
    // Children stay in row order, for painting and hit testing.
    std::unordered_map<const Element*, std::size_t> order;
    for (const auto& [index, element] : rows_) order[element] = index;
    std::stable_sort(children_.begin(), children_.end(),
                     [&](const auto& a, const auto& b) { return order[a.get()] < order[b.get()]; });
    return e;
  }

  BuildContext ctx_;
  LazyVStackOptions options_;
  std::shared_ptr<const std::vector<LazyItem>> items_;
  std::shared_ptr<RowCache> cache_;
  std::map<std::size_t, Element*> rows_;
};

class LazyVStackNode final : public ViewNode {
 public:
  LazyVStackNode(LazyVStackOptions options, std::vector<LazyItem> items)
      : options_(options), items_(std::make_shared<const std::vector<LazyItem>>(std::move(items))) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<LazyVStackElement>(ctx, options_, items_);
  }

 private:
  LazyVStackOptions options_;
  std::shared_ptr<const std::vector<LazyItem>> items_;
};

}  // namespace

View LazyVStack(LazyVStackOptions options, std::vector<LazyItem> items) {
  return View(std::make_shared<LazyVStackNode>(options, std::move(items)));
}

View LazyVStack(std::vector<LazyItem> items) { return LazyVStack({}, std::move(items)); }

}  // namespace ui

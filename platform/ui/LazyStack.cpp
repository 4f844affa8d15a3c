// The lazy vertical stack: row heights remembered in view state, estimates for rows never built, and the rows
// near the enclosing scroll view's visible area built and placed during layout.
#include "platform/ui/LazyStack.h"

#include "platform/ui/Runtime.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/internal/InputElements.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace ui {
namespace {

// Sizes of the rows measured so far, at the width they were placed at (a new width measures them again), and
// the rows found empty when built: those take no room and no spacing, as in any stack.
struct RowCache {
  std::optional<double> width;
  std::unordered_map<std::string, Size> sizes;
  std::unordered_set<std::string> empty;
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
    std::optional<Rect> found;
    walk([&](std::size_t i, double y, double h) {
      if (!found && (*items_)[i].id == id) found = Rect(0, y, frame().size.width, h);
    });
    return found;
  }

 protected:
  Size sizeThatFits(const ProposedSize& p) override {
    std::optional<double> width = p.width && std::isfinite(*p.width) ? p.width : std::nullopt;
    double widest = 0;
    for (const LazyItem& item : *items_) {
      if (auto it = cache_->sizes.find(item.id); it != cache_->sizes.end()) widest = std::max(widest, it->second.width);
    }
    const double total = walk([](std::size_t, double, double) {});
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
    std::vector<std::size_t> near;
    walk([&](std::size_t i, double y, double h) {
      if (!window || (y + h >= window->first && y <= window->second)) near.push_back(i);
    });
    for (std::size_t i : near) {
      Element* row = built(i, changed);
      if (cache_->empty.count(items[i].id)) continue;
      Size s = row->measure(rowProposal);
      auto [known, added] = cache_->sizes.try_emplace(items[i].id, s);
      // A first measurement replaces the estimate the stack answered with.
      if (added || std::abs(known->second.height - s.height) > 0.01 || std::abs(known->second.width - s.width) > 0.01)
        changed = true;
      known->second = s;
    }
    // Place the built rows with the heights just measured.
    walk([&](std::size_t i, double y, double) {
      if (auto it = rows_.find(i); it != rows_.end()) {
        Size s = it->second->measure(rowProposal);
        it->second->place(Rect({alignedOffset(options_.alignment, size.width, s.width), y}, s), rowProposal);
      }
    });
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

  // Calls `visit(index, top, height)` for every row in order and gives the stack's height. A row never
  // measured is estimated; an empty row has no height and no spacing around it.
  template <class Visit>
  double walk(Visit visit) const {
    const double guess = estimate();
    double y = 0;
    bool first = true;
    for (std::size_t i = 0; i < items_->size(); ++i) {
      const std::string& id = (*items_)[i].id;
      if (cache_->empty.count(id)) {
        visit(i, y, 0.0);
        continue;
      }
      if (!first) y += options_.spacing;
      first = false;
      auto it = cache_->sizes.find(id);
      const double h = it != cache_->sizes.end() ? it->second.height : guess;
      visit(i, y, h);
      y += h;
    }
    return y;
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

  // The row's element, built now if it was not; `changed` is set when the row turns out empty or no longer so.
  Element* built(std::size_t i, bool& changed) {
    if (auto it = rows_.find(i); it != rows_.end()) return it->second;
    const LazyItem& item = (*items_)[i];
    View row = item.make ? item.make() : View();
    const bool empty = !row.node();
    if (empty ? cache_->empty.insert(item.id).second : cache_->empty.erase(item.id) > 0) changed = true;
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

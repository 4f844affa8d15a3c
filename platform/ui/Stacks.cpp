// Stacks, spacers and the grid: the proposal/response distribution of length among children.
#include "platform/ui/Stacks.h"
#include "platform/ui/internal/Element.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ui {
namespace {

// Splits sizes and proposals into the stack's axis ("main") and the other ("cross").
struct Axes {
  Axis axis;
  // Lengths run along the axis here and in the overloads below; an empty optional in a proposal
  // stays empty, so "no length given" survives the swap of axes.
  double main(Size s) const { return axis == Axis::horizontal ? s.width : s.height; }
  double cross(Size s) const { return axis == Axis::horizontal ? s.height : s.width; }
  std::optional<double> main(const ProposedSize& p) const { return axis == Axis::horizontal ? p.width : p.height; }
  std::optional<double> cross(const ProposedSize& p) const { return axis == Axis::horizontal ? p.height : p.width; }
  Size size(double m, double c) const { return axis == Axis::horizontal ? Size{m, c} : Size{c, m}; }
  ProposedSize proposal(std::optional<double> m, std::optional<double> c) const {
    return axis == Axis::horizontal ? ProposedSize{m, c} : ProposedSize{c, m};
  }
  Point point(double m, double c) const { return axis == Axis::horizontal ? Point{m, c} : Point{c, m}; }
};

// Measuring, placing and baseline lookup all run through arrange, which leaves its results in
// extent_ and offers_. Both therefore describe only the latest arrangement, and each method
// arranges again before it reads them.
class StackElement final : public Element {
 public:
  StackElement(const BuildContext& ctx, Axis axis, int alignment, std::optional<double> spacing,
               const std::vector<View>& views)
      : Element(ctx), axes_{axis}, alignment_(alignment), spacing_(spacing) {
    // A child's context follows its index in the views as given. The context also carries the
    // axis, which is how a Spacer inside learns the direction to stretch in.
    for (std::size_t i = 0; i < views.size(); ++i) buildChild(views[i], ctx.child(i).inStack(axis));
    // Splicing comes after the loop, so from here on children_ may not line up with the given
    // views; later code indexes children_ alone.
    spliceGroupChildren();
  }

  // A row answers with the first child that has a baseline, whichever end is asked for. A column
  // asks only its first or last child and gives none if that child has none. Either way the
  // child's own baseline is shifted by the top of its frame.
  std::optional<double> baseline(bool first, Size size) override {
    std::vector<Rect> frames = arrange(ProposedSize::of(size));
    if (children_.empty()) return std::nullopt;
    if (axes_.axis == Axis::horizontal) {
      for (std::size_t i = 0; i < children_.size(); ++i) {
        if (auto b = children_[i]->baseline(first, frames[i].size)) return frames[i].minY() + *b;
      }
      return std::nullopt;
    }
    // The check for no children above keeps size() - 1 from wrapping around.
    std::size_t i = first ? 0 : children_.size() - 1;
    auto b = children_[i]->baseline(first, frames[i].size);
    return b ? std::optional(frames[i].minY() + *b) : std::nullopt;
  }

 protected:
  Size sizeThatFits(const ProposedSize& p) override {
    std::vector<Rect> frames = arrange(p);
    return extent_;
  }
  void placeChildren(Size) override {
    // Arranges for the proposal rather than the size passed in, and refills offers_, which a later
    // measurement with another proposal may have overwritten. Each child must be placed with the
    // offer its frame was computed from.
    std::vector<Rect> frames = arrange(proposal());
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->place(frames[i], offers_[i]);
  }

 private:
  // An explicit spacing holds next to spacers too; only the default gap drops to 0 there. Text,
  // spacer, text has gaps of 0 and 0 by default, but 4 and 4 with a spacing of 4.
  double spacingBefore(std::size_t i) const {
    if (i == 0) return 0;
    if (spacing_) return *spacing_;
    return children_[i - 1]->isSpacer() || children_[i]->isSpacer() ? 0 : kDefaultSpacing;
  }

  // Each child's size for the proposal, by flexibility and priority; what each was offered is left in
  // `offers_`.
  std::vector<Size> distribute(const ProposedSize& p) {
    const std::size_t n = children_.size();
    std::vector<Size> sizes(n);
    offers_.assign(n, ProposedSize{});
    std::optional<double> cross = axes_.cross(p);
    std::optional<double> main = axes_.main(p);
    // Without a finite length there is nothing to share out, so every child gets the same proposal
    // and is measured once. A spacer answers an absent length with its minimum and an infinite one
    // with infinity.
    if (!main || std::isinf(*main)) {
      for (std::size_t i = 0; i < n; ++i) {
        offers_[i] = axes_.proposal(main, cross);
        sizes[i] = children_[i]->measure(offers_[i]);
      }
      return sizes;
    }
    double spacing = 0;
    for (std::size_t i = 0; i < n; ++i) spacing += spacingBefore(i);
    std::vector<double> minimum(n), flexibility(n), priority(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Two probes, at zero and at infinite length, bound what the child may take. A child of
      // fixed length gets flexibility 0, one that grows without limit an infinite one.
      minimum[i] = axes_.main(children_[i]->measure(axes_.proposal(0.0, cross)));
      double maximum = axes_.main(children_[i]->measure(axes_.proposal(kInfinity, cross)));
      flexibility[i] = maximum - minimum[i];
      // Spacers are served last, whatever their priority: they keep only their minimum until every
      // other child has had what it wants.
      priority[i] = children_[i]->isSpacer() ? -kInfinity : children_[i]->layoutPriority();
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // The least flexible go first so that what they leave unused reaches the others. With 116 to
    // fill, three children and two gaps of 8, 100 remain: a fixed child of 20 is offered 33.3 and
    // takes 20, then two flexible ones get 40 each. Served last, the fixed child would leave 13.3
    // unused. Ties keep the children's order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (priority[a] != priority[b]) return priority[a] > priority[b];
      return flexibility[a] < flexibility[b];
    });
    double remaining = *main - spacing;
    // Each pass serves one run of equal priority, order[g] up to order[end].
    for (std::size_t g = 0; g < n;) {
      std::size_t end = g;
      while (end < n && priority[order[end]] == priority[order[g]]) ++end;
      // Holds back the minimum lengths of all later groups. With 100 remaining and a lower child
      // whose minimum is 30, this group shares 70.
      double lowerMinimum = 0;
      for (std::size_t k = end; k < n; ++k) lowerMinimum += minimum[order[k]];
      double groupRemaining = remaining - lowerMinimum;
      for (std::size_t k = g; k < end; ++k) {
        std::size_t i = order[k];
        // An equal share among those of the group still to be served. It goes no lower than 0 when
        // earlier children took more than they were offered.
        double offer = std::max(0.0, groupRemaining / double(end - k));
        offers_[i] = axes_.proposal(offer, cross);
        sizes[i] = children_[i]->measure(offers_[i]);
        // Subtracts what the child took, not what it was offered, so the next shares grow or
        // shrink with its answer.
        groupRemaining -= axes_.main(sizes[i]);
        remaining -= axes_.main(sizes[i]);
      }
      g = end;
    }
    return sizes;
  }

  // Frames of the children for the proposal; leaves the stack's own size in `extent_`.
  std::vector<Rect> arrange(const ProposedSize& p) {
    std::vector<Size> sizes = distribute(p);
    const std::size_t n = children_.size();
    std::vector<double> guide(n);
    // Both sides are maximised separately, so the stack can be larger than its largest child.
    // Heights 20 and 30 with baselines at 18 and 10 give before 18 and after 20: the extent is 38
    // and the children start at 0 and 8.
    double before = 0, after = 0;  // cross extent on each side of the alignment line
    for (std::size_t i = 0; i < n; ++i) {
      double c = axes_.cross(sizes[i]);
      guide[i] = crossGuide(*children_[i], sizes[i]);
      before = std::max(before, guide[i]);
      after = std::max(after, c - guide[i]);
    }
    double crossExtent = n ? before + after : 0;
    std::vector<Rect> frames(n);
    double cursor = 0;
    for (std::size_t i = 0; i < n; ++i) {
      cursor += spacingBefore(i);
      frames[i] = Rect(axes_.point(cursor, before - guide[i]), sizes[i]);
      cursor += axes_.main(sizes[i]);
    }
    // The length is the sum of what children and gaps take, even when that is more than was
    // proposed.
    extent_ = axes_.size(cursor, crossExtent);
    return frames;
  }

  // Where the alignment line crosses a child, from its cross-axis start.
  double crossGuide(Element& child, Size size) {
    double c = axes_.cross(size);
    if (axes_.axis == Axis::vertical) {
      // The stored number is read as a horizontal alignment in a column and as a vertical one in a
      // row, matching the casts in VStack and HStack.
      switch (HorizontalAlignment(alignment_)) {
        case HorizontalAlignment::leading:
          return 0;
        case HorizontalAlignment::center:
          return c / 2;
        case HorizontalAlignment::trailing:
          return c;
      }
      return 0;
    }
    switch (VerticalAlignment(alignment_)) {
      case VerticalAlignment::top:
        return 0;
      case VerticalAlignment::center:
        return c / 2;
      case VerticalAlignment::bottom:
        return c;
      case VerticalAlignment::firstTextBaseline:
        // A child without a baseline stands with its bottom edge on the line; c is its height, as
        // this branch is reached only in a row.
        return child.baseline(true, size).value_or(c);
      case VerticalAlignment::lastTextBaseline:
        return child.baseline(false, size).value_or(c);
    }
    return 0;
  }

  Axes axes_;
  int alignment_;
  std::optional<double> spacing_;
  Size extent_;
  // One offer per child, in the order of children_; refilled by distribute and handed on in
  // placeChildren.
  std::vector<ProposedSize> offers_;
};

class StackNode final : public ViewNode {
 public:
  StackNode(Axis axis, int alignment, std::optional<double> spacing, std::vector<View> views)
      : axis_(axis), alignment_(alignment), spacing_(spacing), views_(std::move(views)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<StackElement>(ctx, axis_, alignment_, spacing_, views_);
  }

 private:
  Axis axis_;
  int alignment_;
  std::optional<double> spacing_;
  std::vector<View> views_;
};

class ZStackElement final : public Element {
 public:
  ZStackElement(const BuildContext& ctx, const std::vector<View>& views, Alignment alignment)
      : Element(ctx), alignment_(alignment) {
    // No stack axis is passed on, so a Spacer directly inside stretches both ways.
    for (std::size_t i = 0; i < views.size(); ++i) buildChild(views[i], ctx.child(i).inStack(std::nullopt));
    spliceGroupChildren();
  }
  // Takes the first child, from the back, that has a baseline. The child is measured again with
  // the final size, and its baseline moved down by the offset its vertical alignment gives it.
  std::optional<double> baseline(bool first, Size size) override {
    for (auto& c : children_) {
      Size cs = c->measure(ProposedSize::of(size));
      if (auto b = c->baseline(first, cs)) return *b + alignedOffset(alignment_.vertical, size.height, cs.height);
    }
    return std::nullopt;
  }

 protected:
  Size sizeThatFits(const ProposedSize& p) override { return overlaidSize(p); }
  void placeChildren(Size size) override { placeOverlaid(size, alignment_); }

 private:
  Alignment alignment_;
};

class ZStackNode final : public ViewNode {
 public:
  ZStackNode(std::vector<View> views, Alignment alignment) : views_(std::move(views)), alignment_(alignment) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<ZStackElement>(ctx, views_, alignment_);
  }

 private:
  std::vector<View> views_;
  Alignment alignment_;
};

// Reports itself through isSpacer, by which StackElement drops the default gaps around it and
// serves it after all other children.
class SpacerElement final : public Element {
 public:
  SpacerElement(const BuildContext& ctx, std::optional<double> minLength)
      : Element(ctx), minLength_(minLength.value_or(kDefaultSpacing)), axis_(ctx.stackAxis()) {}
  bool isSpacer() const override { return true; }

 protected:
  Size sizeThatFits(const ProposedSize& p) override {
    // An absent or too small length gives the minimum, a larger one is taken whole: with a minimum
    // of 8, 0 gives 8 and 50 gives 50. The probes in distribute thus find a minimum of 8 and
    // unlimited flexibility.
    auto along = [this](std::optional<double> v) { return v ? std::max(*v, minLength_) : minLength_; };
    if (!axis_) return {along(p.width), along(p.height)};
    // Zero across the axis, so a spacer never makes its stack thicker.
    if (*axis_ == Axis::horizontal) return {along(p.width), 0};
    return {0, along(p.height)};
  }

 private:
  double minLength_;
  std::optional<Axis> axis_;
};

class SpacerNode final : public ViewNode {
 public:
  explicit SpacerNode(std::optional<double> minLength) : minLength_(minLength) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<SpacerElement>(ctx, minLength_);
  }

 private:
  std::optional<double> minLength_;
};

// Size and placement both come from layout, which is computed afresh for the width in question;
// nothing is kept between the two.
class GridElement final : public Element {
 public:
  GridElement(const BuildContext& ctx, std::vector<GridItem> columns, double rowSpacing, const std::vector<View>& views,
              Alignment alignment)
      : Element(ctx), columns_(std::move(columns)), rowSpacing_(rowSpacing), alignment_(alignment) {
    for (std::size_t i = 0; i < views.size(); ++i) buildChild(views[i], ctx.child(i).inStack(std::nullopt));
    spliceGroupChildren();
    // At least one column must exist: with none, the row loop in layout would never advance past
    // the first child.
    if (columns_.empty()) columns_.push_back(GridItem::flexible());
  }

 protected:
  Size sizeThatFits(const ProposedSize& p) override {
    Layout l = layout(p.width);
    return {l.width, l.height};
  }
  void placeChildren(Size) override {
    Layout l = layout(proposal().width);
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->place(l.frames[i], l.offers[i]);
  }

 private:
  struct Layout {
    double width = 0;
    double height = 0;
    std::vector<Rect> frames;
    std::vector<ProposedSize> offers;
  };

  // Column widths: fixed ones as given, flexible ones sharing the rest equally within their bounds.
  std::vector<double> columnWidths(std::optional<double> width) const {
    const std::size_t n = columns_.size();
    std::vector<double> widths(n, 0);
    double spacing = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) spacing += columns_[i].spacing;
    std::vector<bool> settled(n, false);
    // A negative value means no usable width: none was given, it is infinite, or the gaps alone
    // exceed it. Columns then fall back to their minimum.
    double available = width && std::isfinite(*width) ? *width - spacing : -1;
    for (std::size_t i = 0; i < n; ++i) {
      if (columns_[i].fixed || available < 0) {
        // For a fixed column, minimum holds its width. Flexible columns also settle here once the
        // fixed ones before them have used up more than the width.
        widths[i] = columns_[i].minimum;
        settled[i] = true;
        if (available >= 0) available -= widths[i];
      }
    }
    // Settle the flexible columns whose share falls outside their bounds, then share the rest.
    for (bool changed = true; changed;) {
      // Three flexible columns with gaps of 8 in a width of 316 share 300. If the first may be at
      // most 50, the share of 100 settles it at 50; the next pass splits the remaining 250 into
      // 125 each. Every pass settles a column or is the last, so the loop ends.
      changed = false;
      std::size_t open = std::count(settled.begin(), settled.end(), false);
      if (open == 0) break;
      double share = std::max(0.0, available) / double(open);
      for (std::size_t i = 0; i < n; ++i) {
        if (settled[i]) continue;
        // The inner max keeps the bounds in order, as std::clamp requires; where the maximum is
        // below the minimum, the minimum wins.
        double w = std::clamp(share, columns_[i].minimum, std::max(columns_[i].minimum, columns_[i].maximum));
        // Exact comparison works because clamp returns the share unchanged when it lies within the
        // bounds.
        if (w != share) {
          widths[i] = w;
          settled[i] = true;
          available -= w;
          changed = true;
        }
      }
      if (!changed) {
        for (std::size_t i = 0; i < n; ++i) {
          if (!settled[i]) widths[i] = share;
        }
      }
    }
    return widths;
  }

  Layout layout(std::optional<double> width) {
    std::vector<double> widths = columnWidths(width);
    const std::size_t n = columns_.size();
    Layout l;
    l.frames.resize(children_.size());
    l.offers.resize(children_.size());
    double y = 0;
    // Children fill the rows left to right; the last row may be short.
    for (std::size_t row = 0; row * n < children_.size(); ++row) {
      if (row > 0) y += rowSpacing_;
      double rowHeight = 0;
      std::vector<Size> sizes;
      for (std::size_t c = 0; c < n && row * n + c < children_.size(); ++c) {
        // The height is left open so that each cell picks its own. Frames wait for the second
        // loop, since vertical alignment needs the height of the whole row.
        l.offers[row * n + c] = {widths[c], std::nullopt};
        sizes.push_back(children_[row * n + c]->measure(l.offers[row * n + c]));
        rowHeight = std::max(rowHeight, sizes.back().height);
      }
      double x = 0;
      for (std::size_t c = 0; c < sizes.size(); ++c) {
        l.frames[row * n + c] = Rect({x + alignedOffset(alignment_.horizontal, widths[c], sizes[c].width),
                                      y + alignedOffset(alignment_.vertical, rowHeight, sizes[c].height)},
                                     sizes[c]);
        x += widths[c] + columns_[c].spacing;
      }
      y += rowHeight;
    }
    double total = 0;
    for (std::size_t c = 0; c < n; ++c) total += widths[c] + (c + 1 < n ? columns_[c].spacing : 0);
    // Takes at least the finite width offered, even if the columns fill less, and more if they
    // overflow: two fixed columns of 120 with a gap of 8 make 248 in a width of 200.
    l.width = width && std::isfinite(*width) ? std::max(*width, total) : total;
    l.height = y;
    return l;
  }

  std::vector<GridItem> columns_;
  double rowSpacing_;
  Alignment alignment_;
};

class GridNode final : public ViewNode {
 public:
  GridNode(std::vector<GridItem> columns, double rowSpacing, std::vector<View> views, Alignment alignment)
      : columns_(std::move(columns)), rowSpacing_(rowSpacing), views_(std::move(views)), alignment_(alignment) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<GridElement>(ctx, columns_, rowSpacing_, views_, alignment_);
  }

 private:
  std::vector<GridItem> columns_;
  double rowSpacing_;
  std::vector<View> views_;
  Alignment alignment_;
};

}  // namespace

View HStack(std::vector<View> children) { return HStack(HStackOptions{}, std::move(children)); }
View HStack(HStackOptions o, std::vector<View> children) {
  // The alignment travels as a plain int so that one node type serves both axes; it must come from
  // the enum that crossGuide reads for this axis.
  return View(std::make_shared<StackNode>(Axis::horizontal, int(o.alignment), o.spacing, std::move(children)));
}
View VStack(std::vector<View> children) { return VStack(VStackOptions{}, std::move(children)); }
View VStack(VStackOptions o, std::vector<View> children) {
  return View(std::make_shared<StackNode>(Axis::vertical, int(o.alignment), o.spacing, std::move(children)));
}
View ZStack(std::vector<View> children, Alignment alignment) {
  return View(std::make_shared<ZStackNode>(std::move(children), alignment));
}
View Spacer(std::optional<double> minLength) { return View(std::make_shared<SpacerNode>(minLength)); }
View LazyVGrid(std::vector<GridItem> columns, double rowSpacing, std::vector<View> children, Alignment cellAlignment) {
  return View(std::make_shared<GridNode>(std::move(columns), rowSpacing, std::move(children), cellAlignment));
}

}  // namespace ui

// Leaf views: fills, texts, symbols, shapes and canvases, with animated colours.
#include "platform/ui/Primitives.h"

#include "platform/ui/Painter.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/internal/Element.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Pairs each kind of leaf view with a node that holds its description and builds an element from
// it. Elements that paint share a base that hands the paint to the animator in finalize and reads
// the presented value back while drawing, both through a channel derived from the element's key.
// Fills, shapes and canvases take the size offered, while texts and symbols measure themselves. A
// text must be placed before it is drawn, because drawing uses the layout stored at placement. The
// functions at the end wrap these nodes in views or forward canvas calls to the painter.
constexpr double kShapeIdeal = 10;  // what fills and shapes answer when asked for their ideal size

// Each axis is answered separately, so an offer of 200 wide with no height gives 200 by 10. An
// offer of 0 is taken as 0.
double greedy(std::optional<double> proposed) { return proposed ? *proposed : kShapeIdeal; }

// Projects the point onto the line and clamps the position t to the segment. For a segment from
// (0, 0) to (10, 0), the point (3, 4) gives t = 0.3 and distance 4, while (13, 4) is clamped to t
// = 1 and gives 5. A segment of zero length uses t = 0, which avoids dividing by zero and measures
// to its single point.
double distanceToSegment(Point p, Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A leaf that paints with one paint; a colour or a gradient (its stops' colours and locations and its end
// points) animates when it changes inside an animated update.
class PaintedElement : public Element {
 public:
  PaintedElement(const BuildContext& ctx, Paint paint) : Element(ctx), paint_(std::move(paint)) {}
  std::optional<Paint> paintUsed() const override { return paint_; }
  // Sets the animation's goal, which presentedPaint later reads through the same channel. A plain
  // colour fits in one four-part value; other paints are turned into a list of data.
  void finalize() override {
    if (auto c = std::get_if<Color>(&paint_)) {
      runtime().animator().target(channel(), {c->red, c->green, c->blue, c->opacity}, animation(), runtime().now());
    } else {
      runtime().animator().targetData(channel(), animatableData(paint_), animation(), runtime().now());
    }
  }

 protected:
  Paint presentedPaint() const {
    if (auto c = std::get_if<Color>(&paint_)) {
      AnimatableValue v =
          runtime().animator().present(channel(), {c->red, c->green, c->blue, c->opacity}, runtime().now());
      return Color{v[0], v[1], v[2], v[3]};
    }
    // The stored paint serves as the pattern into which the presented numbers are put back.
    return paintFrom(paint_, runtime().animator().presentData(channel(), animatableData(paint_), runtime().now()));
  }
  // The paint being animated towards, not the one on screen at this moment.
  Paint paint_;

 private:
  std::uint64_t channel() const { return mixKey(key(), 0xC0102); }
};

class FillElement final : public PaintedElement {
 public:
  using PaintedElement::PaintedElement;

 protected:
  Size sizeThatFits(const ProposedSize& p) override { return {greedy(p.width), greedy(p.height)}; }
  void draw(PaintContext& pc, Size size) override { pc.painter.fill(Path::rect(Rect({0, 0}, size)), presentedPaint()); }
  bool hitsSelf(Point p, Size size) const override {
    // This looks at the target colour, so a fill fading out to zero opacity stops taking touches
    // as soon as the change is made, while it may still be visible. A gradient takes touches
    // across its whole box.
    if (auto c = std::get_if<Color>(&paint_); c && c->opacity <= 0) return false;  // clear takes no touches
    return Rect({0, 0}, size).contains(p);
  }
};

class FillNode final : public ViewNode {
 public:
  explicit FillNode(Paint paint) : paint_(std::move(paint)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<FillElement>(ctx, paint_);
  }

 private:
  Paint paint_;
};

class TextElement final : public PaintedElement {
 public:
  TextElement(const BuildContext& ctx, std::string text, std::vector<TextRun> runs)
      : PaintedElement(ctx, ctx.environment().get<ForegroundKey>()),
        text_(std::move(text)),
        style_(textStyle(ctx.environment())) {
    // The environment supplies only the style of the whole text, so the runs are added afterwards.
    style_.runs = std::move(runs);
  }
  const std::string* text() const override { return &text_; }
  const TextLayout& layout() const { return placed_; }
  // Lays out for the given size rather than reading the placed layout, so it can be asked before
  // placement and leaves the placed layout alone.
  std::optional<double> baseline(bool first, Size size) override {
    const TextLayout& l = layoutFor({size.width, size.height});
    return first ? l.firstBaseline : l.lastBaseline;
  }

 protected:
  Size sizeThatFits(const ProposedSize& p) override { return layoutFor(p).size; }
  // A text has no children to place; this step fixes the layout that draw and placedTextLayout
  // use. It is a copy because a later measurement may drop or move the entries in the cache.
  void placeChildren(Size) override { placed_ = layoutFor(proposal()); }
  void draw(PaintContext& pc, Size) override { pc.painter.drawText(placed_, {0, 0}, presentedPaint()); }
  bool hitsSelf(Point p, Size size) const override { return Rect({0, 0}, size).contains(p); }

 private:
  // Tries the ideal layout, then the remembered ones, and only then asks the runtime. With an
  // ideal size of 120 by 20, an offer 150 wide with no height returns the ideal layout, while one
  // 80 wide needs its own. The reference may become invalid at the next call that adds a layout,
  // so use or copy it at once.
  const TextLayout& layoutFor(const ProposedSize& p) {
    // Offered at least its ideal size, a text takes its ideal layout.
    if (!ideal_) ideal_ = runtime().layoutText(text_, style_, kUnbounded, kUnbounded);
    // An axis without a proposal counts as having enough room.
    bool roomy = (!p.width || *p.width >= ideal_->size.width) && (!p.height || *p.height >= ideal_->size.height);
    if (roomy) return *ideal_;
    // Entries are matched on the exact proposal, before the extra room below is added.
    for (auto& [proposal, layout] : layouts_) {
      if (proposal == p) return layout;
    }
    // A text placed at the size it chose must lay out the same way again: the bounds get a hair of room
    // so that rounding never truncates it.
    double w = p.width ? *p.width + 1e-6 : kUnbounded;
    double h = p.height ? *p.height + 1e-6 : kUnbounded;
    // At most six layouts are kept, and the one added first goes, however recently it was used.
    // Erasing before adding keeps the returned reference valid.
    if (layouts_.size() >= 6) layouts_.erase(layouts_.begin());
    layouts_.emplace_back(p, runtime().layoutText(text_, style_, w, h));
    return layouts_.back().second;
  }

  std::string text_;
  TextStyle style_;
  std::optional<TextLayout> ideal_;
  std::vector<std::pair<ProposedSize, TextLayout>> layouts_;
  TextLayout placed_;
};

class TextNode final : public ViewNode {
 public:
  TextNode(std::string text, std::vector<TextRun> runs) : text_(std::move(text)), runs_(std::move(runs)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<TextElement>(ctx, text_, runs_);
  }

 private:
  std::string text_;
  std::vector<TextRun> runs_;
};

class SymbolElement final : public PaintedElement {
 public:
  SymbolElement(const BuildContext& ctx, std::string name)
      : PaintedElement(ctx, ctx.environment().get<ForegroundKey>()),
        name_(std::move(name)),
        font_(ctx.environment().get<FontKey>()) {}
  const std::string* symbol() const override { return &name_; }

 protected:
  // The offer is ignored: the size follows from the symbol's name and the font size.
  Size sizeThatFits(const ProposedSize&) override { return Symbols::size(name_, font_.size); }
  void draw(PaintContext& pc, Size size) override {
    pc.painter.drawSymbol(name_, Rect({0, 0}, size), presentedPaint(), font_.weight);
  }
  bool hitsSelf(Point p, Size size) const override { return Rect({0, 0}, size).contains(p); }

 private:
  std::string name_;
  Font font_;
};

class SymbolNode final : public ViewNode {
 public:
  explicit SymbolNode(std::string name) : name_(std::move(name)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<SymbolElement>(ctx, name_);
  }

 private:
  std::string name_;
};

enum class ShapeMode { foreground, fill, stroke, strokeBorder };

class ShapeElement final : public PaintedElement {
 public:
  // Without a paint of its own the shape takes the environment's foreground. A border stroke is
  // drawn on an outline moved in by half its width: a width of 4 insets by 2, which puts the
  // line's outer side on the shape's edge.
  ShapeElement(const BuildContext& ctx, const Shape& shape, ShapeMode mode, std::optional<Paint> paint,
               StrokeStyle style)
      : PaintedElement(ctx, paint ? *paint : ctx.environment().get<ForegroundKey>()),
        base_(shape),
        shape_(mode == ShapeMode::strokeBorder ? shape.inset(style.lineWidth / 2) : shape),
        mode_(mode),
        style_(std::move(style)) {}
  // A stroke's width animates with its paint.
  void finalize() override {
    // The paint's own animation is set up by the base, so leaving out this call would stop colour
    // changes from animating.
    PaintedElement::finalize();
    if (!isStroke()) return;
    // The animator takes four numbers; the width uses the first, and draw reads that one back.
    runtime().animator().target(widthChannel(), {style_.lineWidth, 0, 0, 0}, animation(), runtime().now());
  }

 protected:
  Size sizeThatFits(const ProposedSize& p) override { return {greedy(p.width), greedy(p.height)}; }
  void draw(PaintContext& pc, Size size) override {
    if (isStroke()) {
      StrokeStyle style = style_;
      style.lineWidth = runtime().animator().present(widthChannel(), {style_.lineWidth, 0, 0, 0}, runtime().now())[0];
      // While a border's width animates, the inset has to follow it. Going from 2 to 6, at a
      // presented width of 4 the outline is inset by 2 instead of the final 3, so the outer side
      // stays on the edge. A plain stroke is centred on the outline and needs no change.
      Shape shape = style.lineWidth == style_.lineWidth || mode_ != ShapeMode::strokeBorder
                        ? shape_
                        : base_.inset(style.lineWidth / 2);
      pc.painter.stroke(shape.path(Rect({0, 0}, size)), presentedPaint(), style);
    } else {
      Path path = shape_.path(Rect({0, 0}, size));
      pc.painter.fill(path, presentedPaint());
    }
  }
  // A filled shape takes touches inside it; a stroked one only on its line.
  bool hitsSelf(Point p, Size size) const override {
    Path path = shape_.path(Rect({0, 0}, size));
    if (mode_ != ShapeMode::stroke && mode_ != ShapeMode::strokeBorder) return path.contains(p);
    // Uses the final width, not the animated one, and half of it on each side of the line. Dashes
    // are not considered, so the gaps take touches too.
    double reach = style_.lineWidth / 2;
    for (const auto& line : path.flattened()) {
      // Starts at 1 because each step tests the segment from the previous point; a line with a
      // single point has no segment and is not hit.
      for (std::size_t i = 1; i < line.size(); ++i) {
        if (distanceToSegment(p, line[i - 1], line[i]) <= reach) return true;
      }
    }
    return false;
  }

 private:
  bool isStroke() const { return mode_ == ShapeMode::stroke || mode_ == ShapeMode::strokeBorder; }
  // Mixed from the same key as the paint's channel but with another constant, which keeps the two
  // animations apart.
  std::uint64_t widthChannel() const { return mixKey(key(), 0x57D0); }
  // The outline before any inset, kept so that draw can inset it afresh for an animated width.
  Shape base_;
  Shape shape_;
  ShapeMode mode_;
  StrokeStyle style_;
};

class ShapeNode final : public ViewNode {
 public:
  ShapeNode(Shape shape, ShapeMode mode, std::optional<Paint> paint, StrokeStyle style)
      : shape_(std::move(shape)), mode_(mode), paint_(std::move(paint)), style_(std::move(style)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<ShapeElement>(ctx, shape_, mode_, paint_, style_);
  }

 private:
  Shape shape_;
  ShapeMode mode_;
  std::optional<Paint> paint_;
  StrokeStyle style_;
};

View shapeView(const Shape& shape, ShapeMode mode, std::optional<Paint> paint, StrokeStyle style) {
  return View(std::make_shared<ShapeNode>(shape, mode, std::move(paint), std::move(style)));
}

class CanvasElement final : public Element {
 public:
  CanvasElement(const BuildContext& ctx, std::function<void(GraphicsContext&)> draw)
      : Element(ctx), draw_(std::move(draw)) {}

 protected:
  Size sizeThatFits(const ProposedSize& p) override { return {greedy(p.width), greedy(p.height)}; }
  void draw(PaintContext& pc, Size size) override {
    if (!draw_) return;
    // Saving and restoring around the callback keeps its transforms and clips from reaching
    // whatever is drawn next.
    pc.painter.save();
    // The context lives only for this call and refers to the painter, so the callback must not
    // keep a reference to it.
    GraphicsContext gc(pc.painter, runtime(), size);
    draw_(gc);
    pc.painter.restore();
  }
  bool hitsSelf(Point p, Size size) const override { return Rect({0, 0}, size).contains(p); }

 private:
  std::function<void(GraphicsContext&)> draw_;
};

class CanvasNode final : public ViewNode {
 public:
  explicit CanvasNode(std::function<void(GraphicsContext&)> draw) : draw_(std::move(draw)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<CanvasElement>(ctx, draw_);
  }

 private:
  std::function<void(GraphicsContext&)> draw_;
};

}  // namespace

// Copies only what the environment decides; the other fields, the runs among them, keep their
// defaults.
TextStyle textStyle(const EnvironmentValues& env) {
  TextStyle s;
  s.font = env.get<FontKey>();
  s.tracking = env.get<TrackingKey>();
  s.lineLimit = env.get<LineLimitKey>();
  s.minimumScaleFactor = env.get<MinimumScaleFactorKey>();
  s.alignment = env.get<MultilineTextAlignmentKey>();
  s.lineSpacing = env.get<LineSpacingKey>();
  return s;
}

// Gives null for an element that is not a text. The pointer leads into the element itself, so it
// must not outlive it, and the layout behind it changes when the text is placed again.
const TextLayout* placedTextLayout(const Element& element) {
  auto* text = dynamic_cast<const TextElement*>(&element);
  return text ? &text->layout() : nullptr;
}

View Fill(const Paint& paint) { return View(std::make_shared<FillNode>(paint)); }
View Text(std::string text) { return View(std::make_shared<TextNode>(std::move(text), std::vector<TextRun>{})); }
View Text(std::string text, std::vector<TextRun> runs) {
  return View(std::make_shared<TextNode>(std::move(text), std::move(runs)));
}
View Symbol(std::string name) { return View(std::make_shared<SymbolNode>(std::move(name))); }

// The base view is built from the shape before the member takes it over by move, so the order of
// initialisation matters. Keeping the shape lets fill and stroke each build a separate view from
// it.
ShapeView::ShapeView(Shape shape)
    : View(shapeView(shape, ShapeMode::foreground, std::nullopt, {})), shape_(std::move(shape)) {}

View ShapeView::fill(const Paint& paint) const { return shapeView(shape_, ShapeMode::fill, paint, {}); }

// Only the width differs from the default style, so the line is solid with butt caps and miter
// joins.
View ShapeView::stroke(const Paint& paint, double lineWidth) const {
  StrokeStyle s;
  s.lineWidth = lineWidth;
  return stroke(paint, s);
}

View ShapeView::stroke(const Paint& paint, const StrokeStyle& style) const {
  return shapeView(shape_, ShapeMode::stroke, paint, style);
}

View ShapeView::strokeBorder(const Paint& paint, double lineWidth) const {
  StrokeStyle s;
  s.lineWidth = lineWidth;
  return strokeBorder(paint, s);
}

View ShapeView::strokeBorder(const Paint& paint, const StrokeStyle& style) const {
  return shapeView(shape_, ShapeMode::strokeBorder, paint, style);
}

ShapeView Rectangle() { return ShapeView(Shape::rectangle()); }
ShapeView RoundedRectangle(double cornerRadius, CornerStyle style) {
  return ShapeView(Shape::roundedRectangle(cornerRadius, style));
}
ShapeView Circle() { return ShapeView(Shape::circle()); }
ShapeView Capsule() { return ShapeView(Shape::capsule()); }
ShapeView PathShape(std::function<Path(const Rect&)> makePath) { return ShapeView(Shape::custom(std::move(makePath))); }

const TextMeasurer& GraphicsContext::measurer() const { return runtime_.measurer(); }

void GraphicsContext::fill(const Path& path, const Paint& paint) const { painter_.fill(path, paint); }

void GraphicsContext::stroke(const Path& path, const Paint& paint, const StrokeStyle& style) const {
  painter_.stroke(path, paint, style);
}

// Subtracts the anchor's share of the box from the target point: a 40 by 20 text with anchor (0.5,
// 0.5) at (100, 50) is drawn from (80, 40).
void GraphicsContext::drawText(std::string_view text, const TextStyle& style, const Paint& paint, Point at,
                               Point anchor) const {
  TextStyle oneLine = style;
  // Overrides any line limit in the caller's style; the change is made on a copy.
  oneLine.lineLimit = 1;
  const TextLayout& layout = runtime_.layoutText(text, oneLine, kUnbounded, kUnbounded);
  Point origin{at.x - anchor.x * layout.size.width, at.y - anchor.y * layout.size.height};
  painter_.drawText(layout, origin, paint);
}

View Canvas(std::function<void(GraphicsContext&)> draw) { return View(std::make_shared<CanvasNode>(std::move(draw))); }

}  // namespace ui

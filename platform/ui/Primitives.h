// Leaf views: colour and gradient fills, text, symbols, shapes with fill and stroke, and canvases.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Painter;
class Runtime;

// A view that fills all the space it is offered with a colour or gradient (10 by 10 when asked for its ideal).
View Fill(const Paint& paint);

// A text in the environment's font, foreground, tracking, line limit and minimum scale factor. Its ideal size
// is one line per paragraph; offered less width it wraps (within its line limit), then shrinks down to the
// minimum scale factor, then truncates its tail.
View Text(std::string text);
// A text with styled runs (see StyledText.h for building them and for tappable links).
View Text(std::string text, std::vector<TextRun> runs);

// One of the named symbol glyphs, sized by the environment's font and drawn in its foreground.
View Symbol(std::string name);

// A shape as a view: it fills the space it is offered (10 by 10 ideally) and draws the shape in that
// rectangle, filled with the environment's foreground unless given a fill or stroke.
class ShapeView : public View {
 public:
  explicit ShapeView(Shape shape);
  const Shape& shape() const { return shape_; }
  operator const Shape&() const { return shape_; }

  View fill(const Paint& paint) const;
  View stroke(const Paint& paint, double lineWidth = 1) const;
  View stroke(const Paint& paint, const StrokeStyle& style) const;
  // A stroke that stays inside the shape's edge (the shape inset by half the line width).
  View strokeBorder(const Paint& paint, double lineWidth = 1) const;
  View strokeBorder(const Paint& paint, const StrokeStyle& style) const;

 private:
  Shape shape_;
};

ShapeView Rectangle();
ShapeView RoundedRectangle(double cornerRadius, CornerStyle style = CornerStyle::continuous);
ShapeView Circle();
ShapeView Capsule();
// Any outline made from the rectangle it is drawn in.
ShapeView PathShape(std::function<Path(const Rect&)> makePath);

// What a canvas draws with: the painter, and texts laid out (and remembered) by the runtime.
class GraphicsContext {
 public:
  GraphicsContext(Painter& painter, Runtime& runtime, Size size) : painter_(painter), runtime_(runtime), size_(size) {}
  Painter& painter() const { return painter_; }
  const TextMeasurer& measurer() const;
  Size size() const { return size_; }
  void fill(const Path& path, const Paint& paint) const;
  void stroke(const Path& path, const Paint& paint, const StrokeStyle& style) const;
  // Lays `text` out on one line and draws it so that the unit point `anchor` of its box lands on `at`.
  void drawText(std::string_view text, const TextStyle& style, const Paint& paint, Point at,
                Point anchor = UnitPoint::center) const;

 private:
  Painter& painter_;
  Runtime& runtime_;
  Size size_;
};

// A view that fills the space it is offered and draws it with `draw`, origin at its top-left corner.
View Canvas(std::function<void(GraphicsContext&)> draw);

// The text style a text view takes from `env`.
TextStyle textStyle(const EnvironmentValues& env);

}  // namespace ui

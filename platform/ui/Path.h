// Vector paths and the standard shapes (rectangle, rounded rectangle, circle, ellipse, capsule), with stroke styles.
#pragma once

#include "platform/ui/Geometry.h"

#include <functional>
#include <vector>

namespace ui {

// A sequence of subpaths made of lines and quadratic and cubic Bézier curves.
class Path {
 public:
  enum class Verb { move, line, quad, cubic, close };
  struct Element {
    Verb verb = Verb::move;
    Point points[3];  // move/line: [0]; quad: control [0], end [1]; cubic: controls [0], [1], end [2]
    friend bool operator==(const Element&, const Element&) = default;
  };

  Path() = default;
  static Path rect(const Rect& r);
  static Path ellipse(const Rect& r);

  void moveTo(Point p);
  // Segments from the current point. On an empty path a segment only starts a subpath at its end; after a
  // close the next segment starts from the closed subpath's start.
  void lineTo(Point p);
  void quadTo(Point control, Point end);
  void cubicTo(Point control1, Point control2, Point end);
  void close();
  // An arc of the circle around `center`: from `start` to `end`, clockwise on screen (towards +y) unless
  // `counterClockwise`. Joined by a line to the current point when there is one. Arcs longer than a full
  // turn are cut to one.
  void addArc(Point center, double radius, Angle start, Angle end, bool counterClockwise = false);
  void addRect(const Rect& r);
  void addEllipse(const Rect& r);
  void addPath(const Path& other, const Transform& t = Transform::identity());

  const std::vector<Element>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  // The smallest rectangle holding every point of the path (curves included, not just their controls).
  Rect bounds() const;
  Path transformed(const Transform& t) const;
  // Inside test with the non-zero winding rule (or even-odd), on the path's flattened form.
  bool contains(Point p, bool evenOdd = false) const;
  // The path as polylines (one per subpath, closed ones end at their start) within `tolerance` points.
  std::vector<std::vector<Point>> flattened(double tolerance = 0.1) const;
  friend bool operator==(const Path&, const Path&) = default;

 private:
  // Opens a subpath for a segment ending at `end`; false when the path was empty and the segment is spent
  // on starting it.
  bool beginSegment(Point end);

  std::vector<Element> elements_;
  Point start_;    // start of the current subpath
  Point current_;  // current point
  bool open_ = false;
};

// How corners of rounded rectangles turn: quarter circles, or continuous curvature (a smooth cubic
// corner that begins further along each edge).
enum class CornerStyle { circular, continuous };

// A resolution-independent outline that makes a path for any rectangle.
class Shape {
 public:
  enum class Kind { rectangle, roundedRectangle, circle, ellipse, capsule, custom };

  static Shape rectangle();
  // Corners of `radius`, clamped to half the shorter side.
  static Shape roundedRectangle(double radius, CornerStyle style = CornerStyle::continuous);
  // The largest circle centred in the rectangle.
  static Shape circle();
  static Shape ellipse();
  // Ends rounded with half the shorter side.
  static Shape capsule(CornerStyle style = CornerStyle::circular);
  // Any outline, from a function of the rectangle.
  static Shape custom(std::function<Path(const Rect&)> makePath);

  // The same shape in a rectangle shrunk by `amount` on every edge (used to stroke inside the edge).
  Shape inset(double amount) const;

  Kind kind() const { return kind_; }
  double cornerRadius() const { return radius_; }
  double insetAmount() const { return inset_; }
  Path path(const Rect& r) const;

 private:
  Kind kind_ = Kind::rectangle;
  double radius_ = 0;
  CornerStyle style_ = CornerStyle::circular;
  double inset_ = 0;
  std::function<Path(const Rect&)> custom_;
};

// A rounded rectangle's outline; continuous corners are cubic curves that meet the edges with matching
// direction and a gentle start of curvature.
Path roundedRectPath(const Rect& r, double radius, CornerStyle style);

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
enum class FillRule { winding, evenOdd };

// How a path's outline is drawn. `dash` alternates drawn and skipped lengths; empty draws a solid line.
struct StrokeStyle {
  double lineWidth = 1;
  LineCap cap = LineCap::butt;
  LineJoin join = LineJoin::miter;
  double miterLimit = 10;
  std::vector<double> dash;
  double dashPhase = 0;
  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// How far past `path` a stroke in `style` can ink: half the width; a square cap's corner, √2 times that; a miter
// join, as far as the miter limit lets it (there is no join where each subpath is one straight segment).
double strokeReach(const Path& path, const StrokeStyle& style);

}  // namespace ui

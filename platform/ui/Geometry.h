// Plane geometry for views and painting: points, sizes, rectangles, edge insets, angles, affine transforms.
#pragma once

#include <cmath>
#include <numbers>

namespace ui {

// A position or displacement in points; y grows downwards.
struct Point {
  double x = 0;
  double y = 0;

  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
  friend Point operator*(double s, Point a) { return {a.x * s, a.y * s}; }
  friend bool operator==(Point, Point) = default;
};

// Width and height in points. Either may be infinite where a size is a proposal.
struct Size {
  double width = 0;
  double height = 0;

  friend Size operator*(Size a, double s) { return {a.width * s, a.height * s}; }
  friend bool operator==(Size, Size) = default;
};

// The four edges' amounts, as a view's padding takes them (leading is the left edge).
struct EdgeInsets {
  double top = 0;
  double leading = 0;
  double bottom = 0;
  double trailing = 0;

  static EdgeInsets all(double v) { return {v, v, v, v}; }
  double horizontal() const { return leading + trailing; }
  double vertical() const { return top + bottom; }
  friend bool operator==(EdgeInsets, EdgeInsets) = default;
};

// An axis-aligned rectangle: origin at its top-left corner, size never negative when made by the helpers.
struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(Point o, Size s) : origin(o), size(s) {}
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  Point center() const { return {midX(), midY()}; }
  bool isEmpty() const { return !(size.width > 0 && size.height > 0); }

  // Half-open on the far edges, so neighbouring rectangles never both contain a point.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  // Shrinks by `dx` on left and right and `dy` on top and bottom (negative grows); never below zero size.
  Rect insetBy(double dx, double dy) const;
  Rect inset(const EdgeInsets& e) const;
  // The smallest rectangle holding both; an empty operand is ignored.
  Rect united(const Rect& o) const;
  // The common part; a zero-size rectangle when they do not meet.
  Rect intersection(const Rect& o) const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// An angle, stored in radians.
struct Angle {
  double radians = 0;

  static Angle ofRadians(double r) { return {r}; }
  static Angle ofDegrees(double d) { return {d * std::numbers::pi / 180.0}; }
  double degrees() const { return radians * 180.0 / std::numbers::pi; }
  friend Angle operator+(Angle a, Angle b) { return {a.radians + b.radians}; }
  friend Angle operator-(Angle a, Angle b) { return {a.radians - b.radians}; }
  friend Angle operator*(Angle a, double s) { return {a.radians * s}; }
  friend bool operator==(Angle, Angle) = default;
};

// An affine map  x' = a·x + c·y + tx,  y' = b·x + d·y + ty  (the same layout as Cairo's matrix).
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Transform identity() { return {}; }
  static Transform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  static Transform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Positive angles turn clockwise on screen (x towards y).
  static Transform rotation(Angle angle);

  // This map followed by `then`.
  Transform concatenating(const Transform& then) const;
  Transform translatedBy(double dx, double dy) const { return translation(dx, dy).concatenating(*this); }
  bool isIdentity() const { return *this == Transform{}; }
  bool isInvertible() const;
  // The inverse map; the identity when this map is singular.
  Transform inverted() const;
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The bounding box of the mapped rectangle.
  Rect apply(const Rect& r) const;
  friend bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace ui

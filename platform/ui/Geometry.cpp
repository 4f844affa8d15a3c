// Plane geometry: rectangle arithmetic and affine transforms.
#include "platform/ui/Geometry.h"

#include <algorithm>

namespace ui {

// Does the arithmetic of rectangles and affine maps. Insets and intersections clamp sizes at zero,
// while unions and mapped rectangles are rebuilt from their extreme edges. Maps compose left to
// right, and inverted relies on isInvertible before dividing.
Rect Rect::insetBy(double dx, double dy) const {
  // A width of 10 with dx 6 leaves -2, clamped to 0; x then becomes the middle, origin + 5, not
  // origin + 6.
  double w = std::max(0.0, size.width - 2 * dx);
  double h = std::max(0.0, size.height - 2 * dy);
  // A rectangle inset past its middle collapses onto its centre line.
  double x = size.width - 2 * dx >= 0 ? origin.x + dx : midX();
  double y = size.height - 2 * dy >= 0 ? origin.y + dy : midY();
  return {x, y, w, h};
}

Rect Rect::inset(const EdgeInsets& e) const {
  double w = size.width - e.leading - e.trailing;
  double h = size.height - e.top - e.bottom;
  // Unlike insetBy, the origin moves by the full leading and top amounts even when the size
  // collapses to zero.
  return {origin.x + e.leading, origin.y + e.top, std::max(0.0, w), std::max(0.0, h)};
}

Rect Rect::united(const Rect& o) const {
  if (isEmpty()) return o;
  if (o.isEmpty()) return *this;
  double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
  double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::intersection(const Rect& o) const {
  double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
  double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
  // Written as a negation so that NaN edges also count as not meeting.
  if (!(x1 > x0 && y1 > y0)) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

Transform Transform::rotation(Angle angle) {
  double s = std::sin(angle.radians), c = std::cos(angle.radians);
  return {c, s, -s, c, 0, 0};
}

Transform Transform::concatenating(const Transform& t) const {
  // This map's translation passes through t as well: translation by 3 and then scaling by 2 gives
  // tx = 6.
  return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
          c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

bool Transform::isInvertible() const {
  double det = a * d - b * c;
  return std::isfinite(det) && det != 0;
}

Transform Transform::inverted() const {
  if (!isInvertible()) return {};
  double det = a * d - b * c;
  double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  // Undoes the translation in the inverse's own scale: scaling by 2 with tx 6 gives ia 0.5 and tx
  // -3.
  return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Rect Transform::apply(const Rect& r) const {
  // All four corners are needed, since a rotation can make any of them the extreme one.
  Point p[4] = {apply(r.origin), apply(Point{r.maxX(), r.minY()}), apply(Point{r.minX(), r.maxY()}),
                apply(Point{r.maxX(), r.maxY()})};
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Point& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace ui

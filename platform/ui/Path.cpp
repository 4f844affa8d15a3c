// Paths: building, bounds, flattening and hit-testing; the standard shapes' outlines.
#include "platform/ui/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

namespace {

// Builds paths as lists of move, line, quad, cubic and close elements and answers geometric
// questions about them. The segment calls share a current point, a start point and an open flag
// through `beginSegment`, which puts a move in front of the first segment of a subpath;
// `flattened` relies on that. `bounds` solves for the extremes of curves, while `contains` tests
// the polygons that `flattened` makes. A `Shape` stores a kind and its parameters, and becomes a
// path once it is given a frame.
constexpr double kPi = std::numbers::pi;
// Control-point distance of a cubic quarter circle of radius 1.
constexpr double kQuarterCircle = 0.5522847498307936;
// Continuous corners start this many radii from the corner along each edge, with their inner control
// points this far from the ends; together they put the curve's middle where a quarter circle's is.
constexpr double kContinuousExtent = 1.528;
// A fraction of the corner's extent, not of the radius. At mid-curve the distance from each edge
// is 1.528 * (1 + 3 * (1 - 0.822)) / 8, about 0.293 radii, which matches a circle's 1 - sqrt(1/2).
constexpr double kContinuousHandle = 0.822;

// Parameters in (0, 1) where one coordinate of a cubic with these values has a zero derivative.
void cubicExtrema(double p0, double p1, double p2, double p3, double out[2], int& count) {
  // Derivative / 3 = a t² + b t + c.
  double a = -p0 + 3 * p1 - 3 * p2 + p3;
  double b = 2 * (p0 - 2 * p1 + p2);
  double c = p1 - p0;
  count = 0;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) out[count++] = t;
  };
  // Without a t² term the derivative is linear and has one root: the values 0, 1, 1, 0 give a = 0,
  // b = -2, c = 1 and t = 0.5. If b vanishes too, the ends are the extremes.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12) keep(-c / b);
    return;
  }
  double disc = b * b - 4 * a * c;
  // No real root means the coordinate runs one way from end to end.
  if (disc < 0) return;
  double sq = std::sqrt(disc);
  keep((-b + sq) / (2 * a));
  keep((-b - sq) / (2 * a));
}

Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
  double u = 1 - t;
  return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

Point quadAt(Point p0, Point p1, Point p2, double t) {
  double u = 1 - t;
  return p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
}

// Number of equal parameter steps that keep the chords within `tolerance` of a curve. A chord
// strays by at most the second derivative times step² / 8, and that derivative is `factor` times
// the second difference: 2 for a quadratic, 6 for a cubic. A quadratic with difference 100 and
// tolerance 0.25 needs sqrt(200 / 2) = 10 steps. The cap of 1000 bounds the work, so beyond it the
// tolerance may be exceeded.
int segmentsFor(double secondDifference, double factor, double tolerance) {
  double n = std::ceil(std::sqrt(factor * secondDifference / (8 * std::max(tolerance, 1e-6))));
  // Converting a NaN or an infinity to int would be undefined.
  if (!std::isfinite(n)) return 1;
  return int(std::clamp(n, 1.0, 1000.0));
}

}  // namespace

Path Path::rect(const Rect& r) {
  Path p;
  p.addRect(r);
  return p;
}

Path Path::ellipse(const Rect& r) {
  Path p;
  p.addEllipse(r);
  return p;
}

void Path::moveTo(Point p) {
  elements_.push_back({Verb::move, {p, {}, {}}});
  start_ = current_ = p;
  open_ = true;
}

// Gives a segment a point to start from, and returns false when the caller has nothing left to
// add. On an empty path the segment shrinks to a move to its end. After a close, a new move to the
// current point, which is the closed subpath's start, opens the next subpath.
bool Path::beginSegment(Point end) {
  if (elements_.empty()) {
    moveTo(end);
    return false;
  }
  if (!open_) moveTo(current_);
  return true;
}

void Path::lineTo(Point p) {
  if (!beginSegment(p)) return;
  elements_.push_back({Verb::line, {p, {}, {}}});
  current_ = p;
}

void Path::quadTo(Point control, Point end) {
  if (!beginSegment(end)) return;
  elements_.push_back({Verb::quad, {control, end, {}}});
  current_ = end;
}

void Path::cubicTo(Point control1, Point control2, Point end) {
  if (!beginSegment(end)) return;
  elements_.push_back({Verb::cubic, {control1, control2, end}});
  current_ = end;
}

void Path::close() {
  // Closing twice, or closing an empty path, adds nothing.
  if (!open_) return;
  elements_.push_back({Verb::close, {}});
  current_ = start_;
  open_ = false;
}

// Appends the arc as cubics of at most a quarter turn, after a line from the current point if a
// subpath is open. Angles grow from +x towards +y, which is clockwise on screen with y down. A
// negative radius counts as its magnitude.
void Path::addArc(Point center, double radius, Angle start, Angle end, bool counterClockwise) {
  double a0 = start.radians, a1 = end.radians;
  if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(radius)) return;
  radius = std::abs(radius);
  double sweep = a1 - a0;
  if (counterClockwise) {
    // A sweep of the wrong sign is shifted by whole turns until it runs the requested way: 0° to
    // 90° counter-clockwise becomes 90 - 360 = -270°. A sweep of more than one turn is cut to one.
    if (sweep > 0) sweep -= 2 * kPi * std::ceil(sweep / (2 * kPi));
    sweep = std::max(sweep, -2 * kPi);
  } else {
    if (sweep < 0) sweep += 2 * kPi * std::ceil(-sweep / (2 * kPi));
    sweep = std::min(sweep, 2 * kPi);
  }
  Point first{center.x + radius * std::cos(a0), center.y + radius * std::sin(a0)};
  if (open_) {
    lineTo(first);
  } else {
    moveTo(first);
  }
  // The small subtraction keeps rounding error from splitting an exact quarter turn in two.
  int pieces = std::max(1, int(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)));
  double step = sweep / pieces;
  // Handle length for an arc of `step` on a unit circle. A quarter turn gives 4/3 * tan(22.5°) =
  // 0.5523, the value of `kQuarterCircle`. Its sign follows the sweep, so the same formulas serve
  // both directions.
  double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = a0;
  for (int i = 0; i < pieces; ++i) {
    double b = a + step;
    Point p0{center.x + radius * std::cos(a), center.y + radius * std::sin(a)};
    Point p3{center.x + radius * std::cos(b), center.y + radius * std::sin(b)};
    Point c1{p0.x - k * radius * std::sin(a), p0.y + k * radius * std::cos(a)};
    Point c2{p3.x + k * radius * std::sin(b), p3.y - k * radius * std::cos(b)};
    cubicTo(c1, c2, p3);
    a = b;
  }
}

void Path::addRect(const Rect& r) {
  moveTo(r.origin);
  lineTo({r.maxX(), r.minY()});
  lineTo({r.maxX(), r.maxY()});
  lineTo({r.minX(), r.maxY()});
  close();
}

// Starts at the right end and passes through the bottom first (y down). This is the direction of
// `addRect`, so one nested in the other adds to the winding number instead of cutting a hole.
void Path::addEllipse(const Rect& r) {
  double rx = r.width() / 2, ry = r.height() / 2, cx = r.midX(), cy = r.midY();
  double kx = rx * kQuarterCircle, ky = ry * kQuarterCircle;
  moveTo({cx + rx, cy});
  cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  close();
}

// Replays the elements through the building calls, which keeps the current point and open flag
// right for whatever is added next. Mapping only the control points is enough, since an affine map
// carries a Bézier curve to the curve of the mapped points.
void Path::addPath(const Path& other, const Transform& t) {
  for (const Element& e : other.elements_) {
    switch (e.verb) {
      case Verb::move:
        moveTo(t.apply(e.points[0]));
        break;
      case Verb::line:
        lineTo(t.apply(e.points[0]));
        break;
      case Verb::quad:
        quadTo(t.apply(e.points[0]), t.apply(e.points[1]));
        break;
      case Verb::cubic:
        cubicTo(t.apply(e.points[0]), t.apply(e.points[1]), t.apply(e.points[2]));
        break;
      case Verb::close:
        close();
        break;
    }
  }
}

Path Path::transformed(const Transform& t) const {
  Path p;
  p.addPath(*this, t);
  return p;
}

// The box encloses the curves themselves rather than their control points: it takes the end points
// and the places where x or y turns back. Stroke width is not included; `strokeReach` covers that.
Rect Path::bounds() const {
  if (elements_.empty()) return {};
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  auto add = [&](Point p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  };
  Point cur, start;
  for (const Element& e : elements_) {
    switch (e.verb) {
      case Verb::move:
        cur = start = e.points[0];
        add(cur);
        break;
      case Verb::line:
        cur = e.points[0];
        add(cur);
        break;
      case Verb::quad: {
        Point c = e.points[0], end = e.points[1];
        // A quadratic's extremum in each coordinate lies at t = (p0 - p1) / (p0 - 2 p1 + p2).
        for (int axis = 0; axis < 2; ++axis) {
          double p0 = axis ? cur.y : cur.x, p1 = axis ? c.y : c.x, p2 = axis ? end.y : end.x;
          double den = p0 - 2 * p1 + p2;
          if (std::abs(den) > 1e-12) {
            // For the values 0, 10, 0 this gives t = -10 / -20 = 0.5, where the curve reaches 5,
            // half as far as its control point.
            double t = (p0 - p1) / den;
            if (t > 0 && t < 1) add(quadAt(cur, c, end, t));
          }
        }
        add(end);
        cur = end;
        break;
      }
      case Verb::cubic: {
        Point c1 = e.points[0], c2 = e.points[1], end = e.points[2];
        double ts[2];
        int n = 0;
        cubicExtrema(cur.x, c1.x, c2.x, end.x, ts, n);
        for (int i = 0; i < n; ++i) add(cubicAt(cur, c1, c2, end, ts[i]));
        cubicExtrema(cur.y, c1.y, c2.y, end.y, ts, n);
        for (int i = 0; i < n; ++i) add(cubicAt(cur, c1, c2, end, ts[i]));
        add(end);
        cur = end;
        break;
      }
      case Verb::close:
        cur = start;
        break;
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<std::vector<Point>> Path::flattened(double tolerance) const {
  std::vector<std::vector<Point>> out;
  Point start;
  auto current = [&out]() -> std::vector<Point>& { return out.back(); };
  for (const Element& e : elements_) {
    switch (e.verb) {
      case Verb::move:
        start = e.points[0];
        out.push_back({start});
        break;
      case Verb::line:
        current().push_back(e.points[0]);
        break;
      case Verb::quad: {
        Point p0 = current().back(), c = e.points[0], end = e.points[1];
        Point dd = p0 - c * 2 + end;
        int n = segmentsFor(std::hypot(dd.x, dd.y), 2, tolerance);
        for (int i = 1; i <= n; ++i) current().push_back(quadAt(p0, c, end, double(i) / n));
        break;
      }
      case Verb::cubic: {
        Point p0 = current().back(), c1 = e.points[0], c2 = e.points[1], end = e.points[2];
        Point d1 = p0 - c1 * 2 + c2, d2 = c1 - c2 * 2 + end;
        double dd = std::max(std::hypot(d1.x, d1.y), std::hypot(d2.x, d2.y));
        int n = segmentsFor(dd, 6, tolerance);
        for (int i = 1; i <= n; ++i) current().push_back(cubicAt(p0, c1, c2, end, double(i) / n));
        break;
      }
      case Verb::close:
        if (current().back() != start) current().push_back(start);
        // Drawing after a close continues a new subpath from the start point.
        out.push_back({start});
        break;
    }
  }
  // Drops lone moves and the one-point lists opened after each close, as neither has an edge.
  std::erase_if(out, [](const std::vector<Point>& poly) { return poly.size() < 2; });
  return out;
}

// Sums signed crossings of a ray from `p` towards +x: an edge with growing y adds one, an edge
// with falling y takes one away. Close to a curved edge the answer is only as exact as the
// flattening.
bool Path::contains(Point p, bool evenOdd) const {
  int winding = 0;
  for (const std::vector<Point>& poly : flattened(0.05)) {
    // Every subpath counts as closed for filling.
    size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
      Point a = poly[i], b = poly[(i + 1) % n];
      // Counting one end of the y range but not the other makes a vertex shared by two rising
      // edges count once, and leaves horizontal edges out.
      if (a.y <= p.y) {
        if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++winding;
      } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
        --winding;
      }
    }
  }
  // A negative odd winding has remainder -1, hence the comparison with zero rather than one.
  return evenOdd ? (winding % 2) != 0 : winding != 0;
}

Path roundedRectPath(const Rect& r, double radius, CornerStyle style) {
  double half = std::min(r.width(), r.height()) / 2;
  // Half the shorter side is the limit at which neighbouring corners meet. The inner max keeps the
  // clamp's bounds in order when a side is negative.
  double rad = std::isfinite(radius) ? std::clamp(radius, 0.0, std::max(half, 0.0)) : 0.0;
  if (rad <= 0) return Path::rect(r);
  Path p;
  double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  if (style == CornerStyle::circular) {
    // Distance of the control points from the corner itself, about 4.48 for a radius of 10.
    double k = rad * (1 - kQuarterCircle);
    p.moveTo({x0 + rad, y0});
    p.lineTo({x1 - rad, y0});
    p.cubicTo({x1 - k, y0}, {x1, y0 + k}, {x1, y0 + rad});
    p.lineTo({x1, y1 - rad});
    p.cubicTo({x1, y1 - k}, {x1 - k, y1}, {x1 - rad, y1});
    p.lineTo({x0 + rad, y1});
    p.cubicTo({x0 + k, y1}, {x0, y1 - k}, {x0, y1 - rad});
    p.lineTo({x0, y0 + rad});
    p.cubicTo({x0, y0 + k}, {x0 + k, y0}, {x0 + rad, y0});
    p.close();
    return p;
  }
  // Continuous: each corner is one cubic from e before the corner to e after it, its handles lying on the
  // edges, so the curve leaves the edge tangentially with little curvature and turns hardest mid-corner.
  double e = std::min(rad * kContinuousExtent, half);
  double h = e * kContinuousHandle;  // handle length from each end
  // Where `half` caps the extent, the straight part shrinks to nothing: a 40 by 40 box with radius
  // 20 gets e = 20 instead of 30.56.
  p.moveTo({x0 + e, y0});
  p.lineTo({x1 - e, y0});
  p.cubicTo({x1 - e + h, y0}, {x1, y0 + e - h}, {x1, y0 + e});
  p.lineTo({x1, y1 - e});
  p.cubicTo({x1, y1 - e + h}, {x1 - e + h, y1}, {x1 - e, y1});
  p.lineTo({x0 + e, y1});
  p.cubicTo({x0 + e - h, y1}, {x0, y1 - e + h}, {x0, y1 - e});
  p.lineTo({x0, y0 + e});
  p.cubicTo({x0, y0 + e - h}, {x0 + e - h, y0}, {x0 + e, y0});
  p.close();
  return p;
}

Shape Shape::rectangle() { return {}; }

Shape Shape::roundedRectangle(double radius, CornerStyle style) {
  Shape s;
  s.kind_ = Kind::roundedRectangle;
  s.radius_ = radius;
  s.style_ = style;
  return s;
}

Shape Shape::circle() {
  Shape s;
  s.kind_ = Kind::circle;
  return s;
}

Shape Shape::ellipse() {
  Shape s;
  s.kind_ = Kind::ellipse;
  return s;
}

Shape Shape::capsule(CornerStyle style) {
  Shape s;
  s.kind_ = Kind::capsule;
  s.style_ = style;
  return s;
}

Shape Shape::custom(std::function<Path(const Rect&)> makePath) {
  Shape s;
  s.kind_ = Kind::custom;
  s.custom_ = std::move(makePath);
  return s;
}

// Returns a copy, and repeated insets add up; they take effect when `path` is called.
Shape Shape::inset(double amount) const {
  Shape s = *this;
  s.inset_ += amount;
  return s;
}

Path Shape::path(const Rect& frame) const {
  Rect r = frame.insetBy(inset_, inset_);
  switch (kind_) {
    case Kind::rectangle:
      return Path::rect(r);
    // An inset rounded rectangle keeps its corners concentric with the original.
    case Kind::roundedRectangle:
      // Radius 12 inset by 4 gives 8; an inset of 12 or more gives square corners.
      return roundedRectPath(r, std::max(0.0, radius_ - inset_), style_);
    case Kind::circle: {
      double d = std::min(r.width(), r.height());
      return Path::ellipse({r.midX() - d / 2, r.midY() - d / 2, d, d});
    }
    case Kind::ellipse:
      return Path::ellipse(r);
    case Kind::capsule:
      // The radius comes from the inset rectangle, so the ends need no correction for the inset.
      return roundedRectPath(r, std::min(r.width(), r.height()) / 2, style_);
    case Kind::custom:
      return custom_ ? custom_(r) : Path{};
  }
  return {};
}

// Upper limit on how far a stroke extends from its path: half the line width times the largest
// factor its cap or joins can cause. A square cap's corner lies sqrt(2) half-widths away, and a
// miter tip up to the miter limit. Width 4 with limit 10 gives 2 * 10 = 20.
double strokeReach(const Path& path, const StrokeStyle& style) {
  const double half = std::isfinite(style.lineWidth) ? std::max(0.0, style.lineWidth) / 2 : 0.0;
  double factor = style.cap == LineCap::square ? std::sqrt(2.0) : 1.0;
  if (style.join == LineJoin::miter) {
    bool joins = false;
    Path::Verb last = Path::Verb::move;
    for (const Path::Element& e : path.elements()) {
      // A single line after a move has no join, so a path of separate lines keeps the cap's
      // factor. A second line, a curve or a close counts as having one.
      if (e.verb != Path::Verb::move && (e.verb != Path::Verb::line || last != Path::Verb::move)) {
        joins = true;
        break;
      }
      last = e.verb;
    }
    // As cairo takes the limit: below 1 it is 1, and a limit that is not a number is its default.
    if (joins) factor = std::max(factor, std::isfinite(style.miterLimit) ? std::max(1.0, style.miterLimit) : 10.0);
  }
  return half * factor;
}

}  // namespace ui

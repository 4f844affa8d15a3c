// Paths (arcs, bounds, flattening, inside tests) and the standard shapes' outlines.
#include "platform/ui/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace ui;

void expectRectNear(const Rect& a, const Rect& b, double tol = 1e-6) {
  EXPECT_NEAR(a.minX(), b.minX(), tol);
  EXPECT_NEAR(a.minY(), b.minY(), tol);
  EXPECT_NEAR(a.width(), b.width(), tol);
  EXPECT_NEAR(a.height(), b.height(), tol);
}

Point endOf(const Path& p) {
  const Path::Element& e = p.elements().back();
  return e.verb == Path::Verb::cubic ? e.points[2] : e.verb == Path::Verb::quad ? e.points[1] : e.points[0];
}

TEST(Path, BoundsFollowCurvesNotTheirControlPoints) {
  Path p;
  p.moveTo({0, 0});
  p.cubicTo({0, 10}, {10, 10}, {10, 0});  // peaks at y = 7.5
  expectRectNear(p.bounds(), {0, 0, 10, 7.5});
  Path q;
  q.moveTo({0, 0});
  q.quadTo({5, -10}, {10, 0});  // peaks at y = -5
  expectRectNear(q.bounds(), {0, -5, 10, 5});
  expectRectNear(Path::ellipse({1, 2, 30, 20}).bounds(), {1, 2, 30, 20});
  EXPECT_EQ(Path{}.bounds(), Rect{});
}

TEST(Path, ArcsGoClockwiseOnScreenUnlessAskedOtherwise) {
  // From the top (-90°) to the right (0°): clockwise is the short way through the upper right.
  Path cw;
  cw.addArc({0, 0}, 10, Angle::ofDegrees(-90), Angle::ofDegrees(0));
  expectRectNear(cw.bounds(), {0, -10, 10, 10});
  Path ccw;
  ccw.addArc({0, 0}, 10, Angle::ofDegrees(-90), Angle::ofDegrees(0), true);
  expectRectNear(ccw.bounds(), {-10, -10, 20, 20});
  EXPECT_NEAR(endOf(ccw).x, 10, 1e-9);
  EXPECT_NEAR(endOf(ccw).y, 0, 1e-9);
  // The knob track: -135° to +135° clockwise from straight up leaves the gap at the bottom.
  Path track;
  track.addArc({0, 0}, 10, Angle::ofDegrees(-135 - 90), Angle::ofDegrees(135 - 90));
  Rect b = track.bounds();
  EXPECT_NEAR(b.minY(), -10, 1e-9);
  EXPECT_NEAR(b.maxY(), 10 * std::sin(std::numbers::pi / 4), 1e-9);
}

TEST(Path, ArcsStayOnTheirCircleAndAreCutToOneTurn) {
  Path p;
  p.addArc({5, 5}, 20, Angle::ofDegrees(0), Angle::ofDegrees(1000));
  for (const auto& poly : p.flattened(0.01)) {
    for (Point q : poly) EXPECT_NEAR(std::hypot(q.x - 5, q.y - 5), 20, 0.02);
  }
  expectRectNear(p.bounds(), {-15, -15, 40, 40}, 1e-3);
  // A second arc joins the first with a line from its end.
  Path two;
  two.addArc({0, 0}, 10, Angle::ofDegrees(0), Angle::ofDegrees(90));
  two.addArc({0, 0}, 5, Angle::ofDegrees(90), Angle::ofDegrees(180));
  int moves = 0;
  for (const auto& e : two.elements()) moves += e.verb == Path::Verb::move;
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(two.elements()[2].verb, Path::Verb::line);
}

TEST(Path, FlatteningKeepsWithinTolerance) {
  for (double tol : {1.0, 0.1, 0.01}) {
    Path circle = Path::ellipse({-50, -50, 100, 100});
    auto polys = circle.flattened(tol);
    ASSERT_EQ(polys.size(), 1u);
    const auto& poly = polys[0];
    EXPECT_EQ(poly.front(), poly.back());
    for (size_t i = 1; i < poly.size(); ++i) {
      Point mid = (poly[i - 1] + poly[i]) * 0.5;
      // Chord midpoints sit inside the circle by at most the tolerance (plus the cubic's own 0.03%).
      EXPECT_LT(50 - std::hypot(mid.x, mid.y), tol + 0.03) << tol;
    }
  }
}

TEST(Path, InsideTestsWithWindingAndEvenOdd) {
  Path donut = Path::ellipse({0, 0, 100, 100});
  donut.addEllipse({25, 25, 50, 50});  // same direction: winding fills the hole too
  EXPECT_TRUE(donut.contains({50, 50}));
  EXPECT_FALSE(donut.contains({50, 50}, true));
  EXPECT_TRUE(donut.contains({10, 50}, true));
  EXPECT_FALSE(donut.contains({1, 1}));
  // An open subpath counts as closed.
  Path tri;
  tri.moveTo({0, 0});
  tri.lineTo({10, 0});
  tri.lineTo({0, 10});
  EXPECT_TRUE(tri.contains({2, 2}));
  EXPECT_FALSE(tri.contains({8, 8}));
}

TEST(Path, SegmentsWithoutAStartAndTransforms) {
  Path p;
  p.lineTo({0, 0});  // an empty path: only starts the subpath here
  p.lineTo({4, 0});
  p.close();
  p.lineTo({0, 3});  // continues from the closed subpath's start
  std::vector<Path::Verb> verbs;
  for (const auto& e : p.elements()) verbs.push_back(e.verb);
  EXPECT_EQ(verbs, (std::vector<Path::Verb>{Path::Verb::move, Path::Verb::line, Path::Verb::close, Path::Verb::move,
                                            Path::Verb::line}));
  EXPECT_EQ(p.elements()[3].points[0], (Point{0, 0}));
  Path moved = p.transformed(Transform::translation(1, 1));
  expectRectNear(moved.bounds(), {1, 1, 4, 3});
}

// Where the corner's curve crosses the diagonal through the corner, as a distance from the corner.
double cornerInset(const Path& p, Point corner, Point inward) {
  double lo = 0, hi = 20;
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2;
    (p.contains(corner + inward * mid) ? hi : lo) = mid;
  }
  return lo;
}

TEST(RoundedRect, ContinuousCornersStartFurtherButPassNearTheQuarterCircle) {
  Rect r{0, 0, 100, 60};
  double radius = 10;
  Path circular = roundedRectPath(r, radius, CornerStyle::circular);
  Path continuous = roundedRectPath(r, radius, CornerStyle::continuous);
  expectRectNear(circular.bounds(), r);
  expectRectNear(continuous.bounds(), r);
  EXPECT_NEAR(circular.elements()[0].points[0].x, 10, 1e-9);
  EXPECT_GT(continuous.elements()[0].points[0].x, 15);  // the curve begins about 1.5 radii in
  Point inward{std::sqrt(0.5), std::sqrt(0.5)};
  double quarter = cornerInset(circular, {0, 0}, inward);
  EXPECT_NEAR(quarter, radius * (std::sqrt(2.0) - 1), 0.06);  // inside tests flatten to 0.05
  double smooth = cornerInset(continuous, {0, 0}, inward);
  EXPECT_NEAR(smooth, quarter, 0.05 * quarter);
  // Every corner is the same, by symmetry of the construction.
  EXPECT_NEAR(cornerInset(continuous, {100, 60}, inward * -1), smooth, 1e-6);
}

TEST(RoundedRect, RadiusIsClampedToHalfTheShorterSide) {
  Rect r{0, 0, 40, 20};
  for (CornerStyle style : {CornerStyle::circular, CornerStyle::continuous}) {
    Path p = roundedRectPath(r, 100, style);
    expectRectNear(p.bounds(), r);
    EXPECT_TRUE(p.contains({20, 10}));
    EXPECT_FALSE(p.contains({0.5, 0.5}));
  }
  EXPECT_EQ(roundedRectPath(r, 0, CornerStyle::continuous), Path::rect(r));
  EXPECT_EQ(roundedRectPath(r, NAN, CornerStyle::continuous), Path::rect(r));
}

TEST(Shape, OutlinesInTheirFrame) {
  Rect frame{0, 0, 100, 40};
  expectRectNear(Shape::circle().path(frame).bounds(), {30, 0, 40, 40});
  expectRectNear(Shape::ellipse().path(frame).bounds(), frame);
  Path capsule = Shape::capsule().path(frame);
  expectRectNear(capsule.bounds(), frame);
  EXPECT_FALSE(capsule.contains({2, 2}));
  EXPECT_TRUE(capsule.contains({2, 20}));
  Rect seen;
  Shape custom = Shape::custom([&seen](const Rect& r) {
    seen = r;
    return Path::rect(r);
  });
  custom.inset(5).path(frame);
  EXPECT_EQ(seen, (Rect{5, 5, 90, 30}));
}

TEST(Shape, InsetKeepsRoundedCornersConcentric) {
  Shape plate = Shape::roundedRectangle(6, CornerStyle::circular);
  Shape inside = plate.inset(0.5);
  EXPECT_EQ(inside.insetAmount(), 0.5);
  Path p = inside.path({0, 0, 50, 30});
  expectRectNear(p.bounds(), {0.5, 0.5, 49, 29});
  EXPECT_EQ(p, roundedRectPath({0.5, 0.5, 49, 29}, 5.5, CornerStyle::circular));
  // Past the radius the corners become square.
  EXPECT_EQ(Shape::roundedRectangle(2).inset(3).path({0, 0, 50, 30}), Path::rect({3, 3, 44, 24}));
}

}  // namespace

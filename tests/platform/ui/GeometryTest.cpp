// Rectangle arithmetic and affine transforms.
#include "platform/ui/Geometry.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;

// Checks rectangle and transform arithmetic against values worked out by hand. Rectangle results
// are compared exactly where the numbers are whole; points that went through a transform are
// compared through expectNear, within a tolerance, because rotation brings in rounding. The
// transform tests build on one convention, that the receiver of concatenating acts first.
void expectNear(Point a, Point b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(Geometry, RectInsetsCollapseOntoTheCentreInsteadOfTurningNegative) {
  Rect r{10, 20, 40, 10};
  EXPECT_EQ(r.insetBy(5, 2), (Rect{15, 22, 30, 6}));
  EXPECT_EQ(r.insetBy(-1, -1), (Rect{9, 19, 42, 12}));
  // 16 taken from a height of 10 leaves 0, placed at the centre line y = 25.
  EXPECT_EQ(r.insetBy(5, 8), (Rect{15, 25, 30, 0}));
  EXPECT_EQ(r.inset({1, 2, 3, 4}), (Rect{12, 21, 34, 6}));
  // The insets run top, left, bottom, right. Too large, they give zero size at the origin moved by
  // the full left and top, (10 + 30, 20 + 20), not at the centre.
  EXPECT_EQ(r.inset({20, 30, 0, 30}), (Rect{40, 40, 0, 0}));
}

TEST(Geometry, RectUnionIntersectionAndContainment) {
  Rect a{0, 0, 10, 10}, b{5, 5, 10, 10}, far{20, 20, 1, 1};
  EXPECT_EQ(a.united(b), (Rect{0, 0, 15, 15}));
  EXPECT_EQ(a.united(Rect{}), a);  // an empty rectangle adds nothing, even at the origin
  EXPECT_EQ(a.intersection(b), (Rect{5, 5, 5, 5}));
  EXPECT_TRUE(a.intersection(far).isEmpty());
  // Half-open: the shared edge of two neighbours belongs to one of them only.
  EXPECT_TRUE(a.contains({0, 0}));
  EXPECT_FALSE(a.contains({10, 5}));
  EXPECT_TRUE((Rect{10, 0, 10, 10}).contains({10, 5}));
}

TEST(Geometry, RotationTurnsClockwiseOnScreen) {
  expectNear(Transform::rotation(Angle::ofDegrees(90)).apply(Point{1, 0}), {0, 1});
  EXPECT_NEAR(Angle::ofDegrees(-135).degrees(), -135, 1e-12);
}

TEST(Geometry, ConcatenationAppliesTheReceiverFirst) {
  Transform move = Transform::translation(10, 0);
  Transform twice = Transform::scaling(2, 2);
  // Moving first gives (1 + 10) * 2 = 22; scaling first gives 1 * 2 + 10 = 12.
  expectNear(move.concatenating(twice).apply(Point{1, 1}), {22, 2});
  expectNear(twice.concatenating(move).apply(Point{1, 1}), {12, 2});
  // translatedBy puts the new step in front, as a painter's calls do.
  expectNear(twice.translatedBy(10, 0).apply(Point{1, 1}), {22, 2});
}

TEST(Geometry, InverseUndoesAndSingularMapsGiveIdentity) {
  Transform t = Transform::translation(3, -4)
                    .concatenating(Transform::rotation(Angle::ofDegrees(30)))
                    .concatenating(Transform::scaling(2, 0.5));
  ASSERT_TRUE(t.isInvertible());
  expectNear(t.inverted().apply(t.apply(Point{7, 11})), {7, 11});
  Transform flat = Transform::scaling(0, 1);
  EXPECT_FALSE(flat.isInvertible());
  EXPECT_TRUE(flat.inverted().isIdentity());
}

TEST(Geometry, MappedRectIsTheBoundingBox) {
  // The corner (4, 2) lands on (-2, 4), so the box reaches left of the origin and its sides swap.
  Rect r = Transform::rotation(Angle::ofDegrees(90)).apply(Rect{0, 0, 4, 2});
  EXPECT_NEAR(r.minX(), -2, 1e-9);
  EXPECT_NEAR(r.minY(), 0, 1e-9);
  EXPECT_NEAR(r.width(), 2, 1e-9);
  EXPECT_NEAR(r.height(), 4, 1e-9);
}

}  // namespace

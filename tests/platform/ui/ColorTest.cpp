// Colours, gradient sampling and resolving unit-space gradients.
#include "platform/ui/Color.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ui;

TEST(Color, Basics) {
  // Channels divide by 255, so 51 gives 0.2, while the opacity argument is already a 0 to 1
  // fraction.
  EXPECT_EQ(Color::rgb255(255, 0, 51, 0.5), (Color{1, 0, 0.2, 0.5}));
  // Opacity multiplies rather than replaces: 1 * 0.5 * 0.5 = 0.25.
  EXPECT_EQ(Color::white().withOpacity(0.5).withOpacity(0.5).opacity, 0.25);
  EXPECT_EQ(Color::black().mixed(Color::white(), 0.25), Color::gray(0.25));
  // A channel that is not a number becomes 0, as a negative one does.
  EXPECT_EQ((Color{2, -1, NAN, 0.5}).clamped(), (Color{1, 0, 0, 0.5}));
}

TEST(Gradient, SamplesBetweenStopsAndHoldsTheEnds) {
  // Two stops share 0.6, which makes a hard edge from white to red.
  Gradient g{{{Color::black(), 0.2}, {Color::white(), 0.6}, {Color::rgb(1, 0, 0), 0.6}, {Color::rgb(0, 0, 1), 1}}};
  struct Case {
    double at;
    Color expected;
  };
  // Exactly on the edge the earlier stop wins, so 0.6 is white; 0.8 lies halfway from red at 0.6
  // to blue at 1.
  for (const Case& c : {Case{-1, Color::black()}, Case{0.2, Color::black()}, Case{0.4, Color::gray(0.5)},
                        Case{0.6, Color::white()}, Case{0.8, Color::rgb(0.5, 0, 0.5)}, Case{5, Color::rgb(0, 0, 1)}}) {
    Color got = g.colorAt(c.at);
    EXPECT_NEAR(got.red, c.expected.red, 1e-12) << c.at;
    EXPECT_NEAR(got.green, c.expected.green, 1e-12) << c.at;
    EXPECT_NEAR(got.blue, c.expected.blue, 1e-12) << c.at;
  }
  EXPECT_EQ(Gradient{}.colorAt(0.5), Color::clear());
}

TEST(Gradient, EvenlySpreadsColours) {
  Gradient g = Gradient::evenly({Color::black(), Color::gray(0.5), Color::white()});
  ASSERT_EQ(g.stops.size(), 3u);
  EXPECT_EQ(g.stops[1].location, 0.5);
  EXPECT_EQ(g.stops[2].location, 1);
  // One colour leaves no interval to divide by, and its stop must still land at 0.
  EXPECT_EQ(Gradient::evenly({Color::white()}).stops[0].location, 0);
}

TEST(Paint, UnitGradientsResolveAgainstBoundsAndRadiiStayInPoints) {
  Rect bounds{10, 20, 100, 50};
  // Start is 10 + 0.5 * 100 = 60 across and 20 down; the end is 20 + 0.45 * 50 = 42.5 down.
  Paint lin = resolved(
      LinearGradient{
          Gradient::evenly({Color::black(), Color::white()}), UnitPoint::top, {0.5, 0.45}, GradientSpace::unit},
      bounds);
  const auto& l = std::get<LinearGradient>(lin);
  EXPECT_EQ(l.space, GradientSpace::points);
  EXPECT_EQ(l.start, (Point{60, 20}));
  EXPECT_EQ(l.end, (Point{60, 42.5}));

  // A unit centre may lie outside the bounds: 20 - 0.1 * 50 = 15.
  Paint rad = resolved(RadialGradient{{}, {0.5, -0.1}, 0, 600, GradientSpace::unit}, bounds);
  const auto& r = std::get<RadialGradient>(rad);
  EXPECT_EQ(r.center, (Point{60, 15}));
  EXPECT_EQ(r.endRadius, 600);

  // A gradient already in points comes back unchanged, whatever the bounds.
  LinearGradient inPoints{{}, {1, 2}, {3, 4}, GradientSpace::points};
  EXPECT_EQ(std::get<LinearGradient>(resolved(inPoints, bounds)), inPoints);
}

TEST(Paint, OpacityReachesEveryStop) {
  // Each stop's own opacity is scaled, so the half-opaque black ends at 0.25.
  Paint p = withOpacity(RadialGradient{Gradient::evenly({Color::white(), Color::black().withOpacity(0.5)})}, 0.5);
  const auto& g = std::get<RadialGradient>(p).gradient;
  EXPECT_EQ(g.stops[0].color.opacity, 0.5);
  EXPECT_EQ(g.stops[1].color.opacity, 0.25);
  EXPECT_EQ(std::get<Color>(withOpacity(Color::white(), 0.3)).opacity, 0.3);
}

}  // namespace

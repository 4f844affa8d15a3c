// Colours (sRGB with opacity), gradients and the paints that fill and stroke shapes and texts.
#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace ui {

// An sRGB colour with opacity; components in 0…1, not premultiplied.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;

  static Color rgb(double r, double g, double b, double opacity = 1) { return {r, g, b, opacity}; }
  // From 0…255 components, as palettes are usually written.
  static Color rgb255(int r, int g, int b, double opacity = 1) { return {r / 255.0, g / 255.0, b / 255.0, opacity}; }
  static Color gray(double white, double opacity = 1) { return {white, white, white, opacity}; }
  static Color black() { return {0, 0, 0, 1}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }

  // The same colour with its opacity multiplied by `factor` (as a view's .opacity does).
  Color withOpacity(double factor) const { return {red, green, blue, opacity * factor}; }
  // Component-wise interpolation in sRGB from this colour (t = 0) to `to` (t = 1).
  Color mixed(const Color& to, double t) const;
  // Components clamped to 0…1, non-finite ones to 0.
  Color clamped() const;
  friend bool operator==(const Color&, const Color&) = default;
};

// A colour at a location 0…1 along a gradient.
struct GradientStop {
  Color color;
  double location = 0;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// Ordered colour stops.
struct Gradient {
  std::vector<GradientStop> stops;

  // Colours spread evenly from 0 to 1 (one colour sits at 0).
  static Gradient evenly(const std::vector<Color>& colors);
  // The colour at `location`, interpolating between stops and holding the ends.
  Color colorAt(double location) const;
  friend bool operator==(const Gradient&, const Gradient&) = default;
};

// Where a gradient's points are given: as fractions of the painted shape's bounds (0,0 top-left, 1,1
// bottom-right) or in points of the current coordinate space.
enum class GradientSpace { unit, points };

// Named unit points of a rectangle.
namespace UnitPoint {
inline constexpr Point topLeading{0, 0}, top{0.5, 0}, topTrailing{1, 0};
inline constexpr Point leading{0, 0.5}, center{0.5, 0.5}, trailing{1, 0.5};
inline constexpr Point bottomLeading{0, 1}, bottom{0.5, 1}, bottomTrailing{1, 1};
}  // namespace UnitPoint

// A gradient along the line from `start` to `end`, extended with its end colours.
struct LinearGradient {
  Gradient gradient;
  Point start = UnitPoint::top;
  Point end = UnitPoint::bottom;
  GradientSpace space = GradientSpace::unit;
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

// A gradient over circles around `center` from `startRadius` to `endRadius`. In unit space the centre is a
// unit point of the bounds while the radii stay in points, as the screens give them.
struct RadialGradient {
  Gradient gradient;
  Point center = UnitPoint::center;
  double startRadius = 0;
  double endRadius = 0;
  GradientSpace space = GradientSpace::unit;
  friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

// What a fill or stroke paints with.
using Paint = std::variant<Color, LinearGradient, RadialGradient>;

// The paint with its gradient geometry turned into points for a shape whose bounds are `bounds`.
Paint resolved(const Paint& paint, const Rect& bounds);
// The paint with every colour's opacity multiplied by `factor`.
Paint withOpacity(const Paint& paint, double factor);

// A paint as numbers the animator interpolates: a colour's components, or a gradient's end points (or its
// centre and radii) followed by each stop's colour and location. Paints of one kind, space and stop count
// animate into each other; any other change jumps.
AnimatableData animatableData(const Paint& paint);
// `like` with the numbers of `data`; `like` itself when `data` was not made from a paint of its kind, space
// and stop count.
Paint paintFrom(const Paint& like, const AnimatableData& data);

}  // namespace ui

// Colour arithmetic and gradient resolution.
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// NaN has to be caught before std::clamp, which would hand it back unchanged; infinity also
// becomes 0, not 1.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

}  // namespace

Color Color::mixed(const Color& to, double t) const {
  // `t` is not limited, so values outside 0…1 extrapolate. Opacity is mixed apart from the colour:
  // white to clear at 0.5 gives grey 0.5 at opacity 0.5, not half-transparent white.
  auto lerp = [t](double x, double y) { return x + (y - x) * t; };
  return {lerp(red, to.red), lerp(green, to.green), lerp(blue, to.blue), lerp(opacity, to.opacity)};
}

Color Color::clamped() const { return {clamp01(red), clamp01(green), clamp01(blue), clamp01(opacity)}; }

Gradient Gradient::evenly(const std::vector<Color>& colors) {
  Gradient g;
  size_t n = colors.size();
  // Three colours land at 0, 0.5 and 1; the test on `n` keeps a single colour from dividing 0 by
  // 0.
  for (size_t i = 0; i < n; ++i) g.stops.push_back({colors[i], n > 1 ? double(i) / double(n - 1) : 0.0});
  return g;
}

Color Gradient::colorAt(double location) const {
  if (stops.empty()) return Color::clear();
  // Written as a negation so that a NaN location also takes the first colour.
  if (!(location > stops.front().location)) return stops.front().color;
  for (size_t i = 1; i < stops.size(); ++i) {
    const GradientStop& a = stops[i - 1];
    const GradientStop& b = stops[i];
    // Relies on stops in ascending order: the first stop at or past `location` ends its segment.
    // With stops at 0, 0.5 and 1, location 0.75 mixes the last two at 0.5. Two stops sharing 0.5
    // make a hard edge: 0.5 itself shows the first one's colour, anything beyond starts from the
    // second's.
    if (location <= b.location) {
      double span = b.location - a.location;
      return span > 0 ? a.color.mixed(b.color, (location - a.location) / span) : b.color;
    }
  }
  return stops.back().color;
}

Paint resolved(const Paint& paint, const Rect& bounds) {
  // In bounds at (10, 20) sized 100 by 40, the unit point (0.5, 1) becomes (60, 60).
  auto toPoints = [&bounds](Point u) {
    return Point{bounds.minX() + u.x * bounds.width(), bounds.minY() + u.y * bounds.height()};
  };
  if (const auto* lin = std::get_if<LinearGradient>(&paint); lin && lin->space == GradientSpace::unit) {
    // Tagged as points, so resolving the result again leaves it unchanged.
    return LinearGradient{lin->gradient, toPoints(lin->start), toPoints(lin->end), GradientSpace::points};
  }
  if (const auto* rad = std::get_if<RadialGradient>(&paint); rad && rad->space == GradientSpace::unit) {
    return RadialGradient{rad->gradient, toPoints(rad->center), rad->startRadius, rad->endRadius,
                          GradientSpace::points};
  }
  return paint;
}

Paint withOpacity(const Paint& paint, double factor) {
  // Takes the gradient by value, so the caller's stops keep their opacity.
  auto fade = [factor](Gradient g) {
    for (GradientStop& s : g.stops) s.color = s.color.withOpacity(factor);
    return g;
  };
  if (const auto* c = std::get_if<Color>(&paint)) return c->withOpacity(factor);
  if (const auto* lin = std::get_if<LinearGradient>(&paint)) {
    LinearGradient out = *lin;
    out.gradient = fade(out.gradient);
    return out;
  }
  RadialGradient out = std::get<RadialGradient>(paint);
  out.gradient = fade(out.gradient);
  return out;
}

namespace {

// The data kind of a paint: which alternative it is and the space its gradient points are given in.
std::uint64_t paintKind(const Paint& paint) {
  GradientSpace space = GradientSpace::points;
  if (const auto* lin = std::get_if<LinearGradient>(&paint)) space = lin->space;
  if (const auto* rad = std::get_if<RadialGradient>(&paint)) space = rad->space;
  // The lowest bit holds the space and the bits above it the alternative: a colour adds 0, a
  // linear gradient 2 or 3, a radial one 4 or 5.
  return 0x9A170000u + paint.index() * 2 + (space == GradientSpace::unit ? 1 : 0);
}

// Five numbers per stop, in the order `stopsFrom` reads them back.
void appendStops(const Gradient& g, std::vector<double>& out) {
  for (const GradientStop& s : g.stops) {
    out.insert(out.end(), {s.color.red, s.color.green, s.color.blue, s.color.opacity, s.location});
  }
}

Gradient stopsFrom(const std::vector<double>& v, std::size_t first) {
  Gradient g;
  // `first` skips the geometry: 14 numbers read from 4 give stops at 4 and 9. An incomplete group
  // at the end is dropped.
  for (std::size_t i = first; i + 5 <= v.size(); i += 5)
    g.stops.push_back({{v[i], v[i + 1], v[i + 2], v[i + 3]}, v[i + 4]});
  return g;
}

}  // namespace

AnimatableData animatableData(const Paint& paint) {
  AnimatableData d{paintKind(paint), {}};
  if (const auto* c = std::get_if<Color>(&paint)) {
    d.values = {c->red, c->green, c->blue, c->opacity};
  } else if (const auto* lin = std::get_if<LinearGradient>(&paint)) {
    d.values = {lin->start.x, lin->start.y, lin->end.x, lin->end.y};
    appendStops(lin->gradient, d.values);
  } else {
    const auto& rad = std::get<RadialGradient>(paint);
    // Four numbers of geometry, as for a linear gradient, so stops start at index 4 in both.
    d.values = {rad.center.x, rad.center.y, rad.startRadius, rad.endRadius};
    appendStops(rad.gradient, d.values);
  }
  return d;
}

Paint paintFrom(const Paint& like, const AnimatableData& data) {
  AnimatableData shape = animatableData(like);
  // Equal kind and length keep every index below in range and the stop count unchanged.
  if (shape.kind != data.kind || shape.values.size() != data.values.size()) return like;
  const std::vector<double>& v = data.values;
  // Components are not clamped here, so numbers outside 0…1 pass into the colour.
  if (std::holds_alternative<Color>(like)) return Color{v[0], v[1], v[2], v[3]};
  if (const auto* lin = std::get_if<LinearGradient>(&like)) {
    return LinearGradient{stopsFrom(v, 4), {v[0], v[1]}, {v[2], v[3]}, lin->space};
  }
  return RadialGradient{stopsFrom(v, 4), {v[0], v[1]}, v[2], v[3], std::get<RadialGradient>(like).space};
}

}  // namespace ui

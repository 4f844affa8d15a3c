// Layout vocabulary: size proposals, axes, alignments and edge sets shared by every container.
#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace ui {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// What a parent offers a child on each axis: a length (0 asks for the minimum, infinity for the maximum)
// or none, which asks for the child's ideal length.
struct ProposedSize {
  std::optional<double> width;
  std::optional<double> height;

  static ProposedSize zero() { return {0.0, 0.0}; }
  static ProposedSize infinity() { return {kInfinity, kInfinity}; }
  static ProposedSize of(Size s) { return {s.width, s.height}; }
  friend bool operator==(const ProposedSize&, const ProposedSize&) = default;
};

enum class Axis { horizontal, vertical };

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom, firstTextBaseline, lastTextBaseline };

// A two-dimensional alignment, as frames, overlays and overlay stacks take it.
struct Alignment {
  HorizontalAlignment horizontal = HorizontalAlignment::center;
  VerticalAlignment vertical = VerticalAlignment::center;

  static constexpr Alignment center() { return {}; }
  static constexpr Alignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }
  static constexpr Alignment bottom() { return {HorizontalAlignment::center, VerticalAlignment::bottom}; }
  static constexpr Alignment leading() { return {HorizontalAlignment::leading, VerticalAlignment::center}; }
  static constexpr Alignment trailing() { return {HorizontalAlignment::trailing, VerticalAlignment::center}; }
  static constexpr Alignment topLeading() { return {HorizontalAlignment::leading, VerticalAlignment::top}; }
  static constexpr Alignment topTrailing() { return {HorizontalAlignment::trailing, VerticalAlignment::top}; }
  static constexpr Alignment bottomLeading() { return {HorizontalAlignment::leading, VerticalAlignment::bottom}; }
  static constexpr Alignment bottomTrailing() { return {HorizontalAlignment::trailing, VerticalAlignment::bottom}; }
  friend bool operator==(const Alignment&, const Alignment&) = default;
};

// A set of edges, for padding given to some edges only.
enum class Edges : std::uint8_t {
  top = 1,
  leading = 2,
  bottom = 4,
  trailing = 8,
  horizontal = leading | trailing,
  vertical = top | bottom,
  all = top | leading | bottom | trailing,
};
constexpr Edges operator|(Edges a, Edges b) { return Edges(std::uint8_t(a) | std::uint8_t(b)); }
constexpr bool contains(Edges set, Edges e) { return (std::uint8_t(set) & std::uint8_t(e)) == std::uint8_t(e); }
EdgeInsets insets(Edges edges, double amount);

// Offset of a child of length `child` aligned inside a length `container` (leading 0, centre, trailing).
double alignedOffset(HorizontalAlignment a, double container, double child);
// The same for vertical alignment; baselines fall back to the bottom edge.
double alignedOffset(VerticalAlignment a, double container, double child);

// `value` limited to [lo, hi] where those are given (lo applied first, as frames do).
double clampOptional(double value, std::optional<double> lo, std::optional<double> hi);

}  // namespace ui

// Containers that arrange children: horizontal, vertical and overlay stacks, spacers and the vertical grid.
#pragma once

#include "platform/ui/View.h"

#include <optional>
#include <vector>

namespace ui {

// Space the framework puts between two ordinary views of a stack when none is given; none is put next to a
// spacer, which brings its own minimum length.
inline constexpr double kDefaultSpacing = 8;

struct HStackOptions {
  VerticalAlignment alignment = VerticalAlignment::center;
  std::optional<double> spacing = std::nullopt;
};
struct VStackOptions {
  HorizontalAlignment alignment = HorizontalAlignment::center;
  std::optional<double> spacing = std::nullopt;
};

// Stacks offer their length to the children in order of increasing flexibility, higher layout priorities
// first (each group leaving the minimum lengths of the lower groups) and spacers last; children answer, and
// the stack lines them up. Children that do not fit overflow the stack rather than being squeezed below what they
// take. Groups among the children are spliced in and empty views skipped.
View HStack(std::vector<View> children);
View HStack(HStackOptions options, std::vector<View> children);
View VStack(std::vector<View> children);
View VStack(VStackOptions options, std::vector<View> children);
// Children laid over each other back to front, all offered the same size; the stack is as big as the
// aligned children together.
View ZStack(std::vector<View> children, Alignment alignment = {});

// Flexible space along the stack it stands in (both axes elsewhere), at least `minLength` (8 when unset).
View Spacer(std::optional<double> minLength = std::nullopt);

// A column of a grid: a fixed width, or a flexible one sharing what the fixed columns leave.
struct GridItem {
  bool fixed = false;
  double minimum = 10;
  double maximum = kInfinity;
  double spacing = kDefaultSpacing;  // to the next column

  static GridItem flexible(double minimum = 10, double maximum = kInfinity, double spacing = kDefaultSpacing) {
    return {false, minimum, maximum, spacing};
  }
};

// Children in rows of the given columns; each row as high as its highest cell, cells aligned in their slot.
// Every cell is built (the grids the screens use hold a handful of cells).
View LazyVGrid(std::vector<GridItem> columns, double rowSpacing, std::vector<View> children,
               Alignment cellAlignment = {});

}  // namespace ui

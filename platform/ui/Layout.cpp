// Layout vocabulary: edge sets, alignment offsets and clamping used by the containers.
#include "platform/ui/Layout.h"

#include <algorithm>

namespace ui {

// Each side is tested on its own, so a combined set fills several: insets(Edges::horizontal, 4)
// gives 4 at leading and trailing and 0 at top and bottom.
EdgeInsets insets(Edges edges, double amount) {
  return {contains(edges, Edges::top) ? amount : 0.0, contains(edges, Edges::leading) ? amount : 0.0,
          contains(edges, Edges::bottom) ? amount : 0.0, contains(edges, Edges::trailing) ? amount : 0.0};
}

double alignedOffset(HorizontalAlignment a, double container, double child) {
  switch (a) {
    case HorizontalAlignment::leading:
      return 0;
    case HorizontalAlignment::center:
      // A child longer than its container gets a negative offset and overhangs both ends equally:
      // container 100 and child 140 give -20.
      return (container - child) / 2;
    case HorizontalAlignment::trailing:
      return container - child;
  }
  return 0;
}

double alignedOffset(VerticalAlignment a, double container, double child) {
  switch (a) {
    case VerticalAlignment::top:
      return 0;
    case VerticalAlignment::center:
      return (container - child) / 2;
    case VerticalAlignment::bottom:
    case VerticalAlignment::firstTextBaseline:
    case VerticalAlignment::lastTextBaseline:
      return container - child;
  }
  return 0;
}

double clampOptional(double value, std::optional<double> lo, std::optional<double> hi) {
  if (lo) value = std::max(value, *lo);
  // Applied last, so the upper limit wins when the two cross: value 5 with lo 10 and hi 8 becomes
  // 10, then 8.
  if (hi) value = std::min(value, *hi);
  return value;
}

}  // namespace ui

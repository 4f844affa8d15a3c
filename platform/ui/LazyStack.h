// A vertical stack for long lists inside a scroll view: only the rows near the visible area are built.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {

// One row of a lazy stack: its id (its identity for state, and for scroll requests) and how to build it.
struct LazyItem {
  std::string id;
  std::function<View()> make;
};

// A row per item of `items`, identified by `id(item)` and built by `build(item)` only when needed.
template <class Items, class IdFn, class BuildFn>
std::vector<LazyItem> LazyForEach(const Items& items, IdFn id, BuildFn build) {
  std::vector<LazyItem> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    out.push_back({std::string(id(item)), [build, item] { return View(build(item)); }});
  }
  return out;
}

struct LazyVStackOptions {
  HorizontalAlignment alignment = HorizontalAlignment::center;
  double spacing = 8;
  double estimatedRowHeight = 44;  // for rows never built yet, until some row has been measured
};

// Rows one under the other, each at its ideal height for the stack's width; as wide as it is offered (as its
// widest built row when offered no width). Inside a scroll view it builds only the rows within about a screen
// of the visible area; heights of rows never built are estimated from the rows measured so far. Outside a
// scroll view every row is built. A row whose view is empty takes no room and adds no spacing, as in any
// stack. A scroll request for a row's id finds it whether built or not.
View LazyVStack(LazyVStackOptions options, std::vector<LazyItem> items);
View LazyVStack(std::vector<LazyItem> items);

}  // namespace ui

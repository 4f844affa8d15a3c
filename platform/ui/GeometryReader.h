// Geometry readers: content built from the size (and window position) the reader is given.
#pragma once

#include "platform/ui/View.h"

#include <functional>

namespace ui {

struct GeometryProxy {
  Size size;
  Rect frameInWindow;  // the reader's bounds in window coordinates (ignoring rotations and scales)
};

// Takes all the space it is offered (10 by 10 when asked for its ideal) and builds `content` for that size,
// proposing the size to it and placing it at the top-leading corner.
View GeometryReader(std::function<View(const GeometryProxy&)> content);

}  // namespace ui

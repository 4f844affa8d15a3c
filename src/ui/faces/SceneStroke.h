// The stroke styles the scenes draw their lines with, made without naming every field of the style.
#pragma once

#include "platform/ui/Path.h"

#include <utility>
#include <vector>

namespace k72 {

inline ui::StrokeStyle sceneStroke(double width, ui::LineCap cap = ui::LineCap::butt,
                                   ui::LineJoin join = ui::LineJoin::miter, std::vector<double> dash = {}) {
  ui::StrokeStyle style;
  style.lineWidth = width;
  style.cap = cap;
  style.join = join;
  style.dash = std::move(dash);
  return style;
}

}  // namespace k72

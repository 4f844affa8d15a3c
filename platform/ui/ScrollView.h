// Scroll views: content at its ideal length along one axis, shown through a clipped window that drags and
// wheels move.
#pragma once

#include "platform/ui/Gesture.h"

namespace ui {

// Takes the space it is offered (its content's size on an axis offered none or infinity), proposes the
// content its width (vertical) or height (horizontal) and nothing along the scrolling axis, and shows the
// content from the top (or leading edge) on, clipped to its bounds. A drag of the content or a wheel turn
// over it scrolls, never past either end. The offset is kept for as long as the view stays in the tree.
View ScrollView(Axis axis, View content, bool showsIndicators = true);

// The element of a scroll view, for the runtime's wheel events and for tests.
class ScrollElement : public GestureElement {
 public:
  using GestureElement::GestureElement;
  virtual Axis axis() const = 0;
  // Scrolls by `delta` points along the axis; false when already at that end.
  virtual bool scrollBy(double delta) = 0;
  virtual double offset() const = 0;
};

}  // namespace ui

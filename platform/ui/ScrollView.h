// Scroll views: content at its ideal length along one axis, shown through a clipped window that drags and
// wheels move, and the reader whose proxy scrolls a view with a given id into place.
#pragma once

#include "platform/ui/Gesture.h"

#include <functional>
#include <optional>
#include <string>

namespace ui {

// Takes the space it is offered (its content's size on an axis offered none or infinity), proposes the
// content its width (vertical) or height (horizontal) and nothing along the scrolling axis, and shows the
// content from the top (or leading edge) on, clipped to its bounds. A drag of the content or a wheel turn
// over it scrolls, never past either end. The offset is kept for as long as the view stays in the tree.
View ScrollView(Axis axis, View content, bool showsIndicators = true);

// True below it: a scroll view that the person scrolls takes the keyboard focus away at once.
struct ScrollDismissesKeyboardKey {
  using Value = bool;
  static bool defaultValue() { return false; }
};

// Scrolls the scroll views inside its reader.
class ScrollProxy {
 public:
  ScrollProxy(Runtime* runtime, std::uint64_t readerKey) : runtime_(runtime), readerKey_(readerKey) {}
  // Brings the view with the explicit id `id` to `anchor` of the visible area: `UnitPoint::top` puts its top
  // edge at the top, `UnitPoint::center` its centre at the centre. Views a lazy stack has not built yet are
  // found too. With an animation the offset moves along its curve; an id on no view moves nothing.
  void scrollTo(const std::string& id, Point anchor = UnitPoint::top,
                std::optional<Animation> animation = std::nullopt) const;

 private:
  Runtime* runtime_;
  std::uint64_t readerKey_;
};

// Builds `content` with a proxy for the scroll views inside it.
View ScrollViewReader(std::function<View(const ScrollProxy&)> content);

// A container that knows where its items lie before it has built them (a lazy stack).
class LazyContainer {
 public:
  virtual ~LazyContainer() = default;
  // The frame, in the container's own space, of the item with `id`; none when it holds no such item.
  virtual std::optional<Rect> frameOfItem(const std::string& id) const = 0;
};

}  // namespace ui

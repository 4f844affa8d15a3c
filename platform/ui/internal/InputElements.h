// The runtime's element bases for input: the elements that carry gestures, take drops, scroll and hold the
// keyboard focus, which the gesture arena, drag sessions, wheel events and the focus system look for in the tree.
#pragma once

#include "platform/ui/DragDrop.h"
#include "platform/ui/Focus.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/internal/Element.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

// An element that carries gestures around its content; the arena asks it for them each time it needs them, so
// a rebuilt view's newest actions run.
class GestureElement : public WrapperElement {
 public:
  using WrapperElement::WrapperElement;
  // The gesture in force, or none (a disabled view's gestures do nothing).
  virtual std::shared_ptr<const Gesture> gesture() const = 0;
  // Whether the gesture is recognised alongside every other one.
  virtual bool simultaneous() const { return false; }
  // Raw multi-touch: the handler that takes every pointer landing here.
  virtual std::shared_ptr<TouchHandler> touchHandler() const { return nullptr; }
};

// An element that receives drops.
class DropElement : public WrapperElement {
 public:
  using WrapperElement::WrapperElement;
  virtual std::shared_ptr<DropDelegate> dropDelegate() const = 0;
};

// The element of a scroll view, for the runtime's wheel events and for tests.
class ScrollElement : public GestureElement {
 public:
  using GestureElement::GestureElement;
  virtual Axis axis() const = 0;
  // Scrolls by `delta` points along the axis; false when already at that end.
  virtual bool scrollBy(double delta) = 0;
  virtual double offset() const = 0;
  // Asks for the view with `id` to be scrolled to `anchor` at the next layout.
  virtual void requestScroll(const std::string& id, Point anchor, std::optional<Animation> animation) = 0;
};

// An element that can hold the focus (a text field). The focus system finds it by its key in the current tree.
class FocusableElement : public GestureElement {
 public:
  using GestureElement::GestureElement;
  // A key press while the element has the focus; true when it took it.
  virtual bool handleKey(const KeyEvent& event) = 0;
  // Told when the focus arrives or leaves.
  virtual void focusChanged(bool focused) = 0;
  // Whether it takes the focus now (not inside a disabled subtree).
  virtual bool acceptsFocus() const { return environment().get<IsEnabledKey>(); }
};

}  // namespace ui

// View modifiers written straight on a component value: `Tag{...}.padding(4)` instead of
// `View(Tag{...}).padding(4)`.
//
// A component is an aggregate so that screens can give its options by name (`Tag{.label = "OFF"}`) or in
// order. A base class would take the first place of the positional form and draw missing-initializer
// warnings on the named form, so the modifiers come in as member functions through UI_MODIFIERS, placed
// in the component's body; they make the component a View and apply the modifier of the same name.
#pragma once

#include "platform/ui/View.h"

#include <utility>

namespace ui::detail {

// The component as a view (its own body decides what it shows).
template <class C>
View asView(const C& component) {
  return View(component);
}

}  // namespace ui::detail

// Forwards one View modifier. Arguments given as braced lists (a FlexFrame, EdgeInsets, SheetOptions) have
// overloads of their own in UI_MODIFIERS, as a forwarding template cannot take them.
#define UI_FORWARD_MODIFIER_(name)                                           \
  template <class... Args>                                                   \
  ::ui::View name(Args&&... uiArgs_) const {                                 \
    return ::ui::detail::asView(*this).name(std::forward<Args>(uiArgs_)...); \
  }

// Every modifier of View, as members of the component it is placed in. Parameter names end in an underscore
// so that they never shadow a component's fields.
#define UI_MODIFIERS                                                                                \
  ::ui::View view() const { return ::ui::detail::asView(*this); }                                   \
  UI_FORWARD_MODIFIER_(frame)                                                                       \
  ::ui::View frame(const ::ui::FlexFrame& uiBounds_) const { return view().frame(uiBounds_); }      \
  UI_FORWARD_MODIFIER_(fixedSize)                                                                   \
  UI_FORWARD_MODIFIER_(layoutPriority)                                                              \
  UI_FORWARD_MODIFIER_(padding)                                                                     \
  ::ui::View padding(const ::ui::EdgeInsets& uiInsets_) const { return view().padding(uiInsets_); } \
  UI_FORWARD_MODIFIER_(background)                                                                  \
  UI_FORWARD_MODIFIER_(overlay)                                                                     \
  UI_FORWARD_MODIFIER_(clipShape)                                                                   \
  UI_FORWARD_MODIFIER_(clipped)                                                                     \
  UI_FORWARD_MODIFIER_(opacity)                                                                     \
  UI_FORWARD_MODIFIER_(rotationEffect)                                                              \
  UI_FORWARD_MODIFIER_(offset)                                                                      \
  UI_FORWARD_MODIFIER_(scaleEffect)                                                                 \
  UI_FORWARD_MODIFIER_(shadow)                                                                      \
  UI_FORWARD_MODIFIER_(allowsHitTesting)                                                            \
  UI_FORWARD_MODIFIER_(contentShape)                                                                \
  UI_FORWARD_MODIFIER_(disabled)                                                                    \
  UI_FORWARD_MODIFIER_(font)                                                                        \
  UI_FORWARD_MODIFIER_(foregroundStyle)                                                             \
  UI_FORWARD_MODIFIER_(foregroundColor)                                                             \
  UI_FORWARD_MODIFIER_(tracking)                                                                    \
  UI_FORWARD_MODIFIER_(lineLimit)                                                                   \
  UI_FORWARD_MODIFIER_(minimumScaleFactor)                                                          \
  UI_FORWARD_MODIFIER_(multilineTextAlignment)                                                      \
  template <class Key>                                                                              \
  ::ui::View environment(typename Key::Value uiValue_) const {                                      \
    return view().template environment<Key>(std::move(uiValue_));                                   \
  }                                                                                                 \
  UI_FORWARD_MODIFIER_(environmentObject)                                                           \
  UI_FORWARD_MODIFIER_(environmentModified)                                                         \
  UI_FORWARD_MODIFIER_(id)                                                                          \
  UI_FORWARD_MODIFIER_(accessibilityLabel)                                                          \
  UI_FORWARD_MODIFIER_(accessibilityHint)                                                           \
  UI_FORWARD_MODIFIER_(accessibilityValue)                                                          \
  UI_FORWARD_MODIFIER_(accessibilityButton)                                                         \
  UI_FORWARD_MODIFIER_(onAppear)                                                                    \
  UI_FORWARD_MODIFIER_(onDisappear)                                                                 \
  UI_FORWARD_MODIFIER_(onChange)                                                                    \
  UI_FORWARD_MODIFIER_(animation)                                                                   \
  UI_FORWARD_MODIFIER_(transition)                                                                  \
  UI_FORWARD_MODIFIER_(onTapGesture)                                                                \
  UI_FORWARD_MODIFIER_(onLongPressGesture)                                                          \
  UI_FORWARD_MODIFIER_(gesture)                                                                     \
  UI_FORWARD_MODIFIER_(simultaneousGesture)                                                         \
  UI_FORWARD_MODIFIER_(onDrag)                                                                      \
  UI_FORWARD_MODIFIER_(onDrop)                                                                      \
  UI_FORWARD_MODIFIER_(sheet)                                                                       \
  ::ui::View sheet(const ::ui::Binding<bool>& uiIsPresented_, const ::ui::SheetOptions& uiOptions_, \
                   std::function<::ui::View()> uiContent_) const {                                  \
    return view().sheet(uiIsPresented_, uiOptions_, std::move(uiContent_));                         \
  }                                                                                                 \
  UI_FORWARD_MODIFIER_(alert)                                                                       \
  UI_FORWARD_MODIFIER_(modifier)

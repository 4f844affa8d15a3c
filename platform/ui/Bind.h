// Bindings to the published values of an observable object (a controller): they read the value and write
// through the object's own operation, so a control on screen changes the object the way the rest of the
// system does.
#pragma once

#include "platform/foundation/Observable.h"
#include "platform/ui/State.h"

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ui {

// A binding that reads `object.*value` and writes by calling `write(object, newValue)`: a member function of
// the object (a setter such as `&RigController::setShowTape`) or any callable. The object's announced
// change rebuilds the views that read it; the binding keeps the object alive.
template <class O, class T, class Write>
requires std::derived_from<O, fnd::ObservableObject> && std::invocable<Write, O&, const T&> Binding<T> bind(
    std::shared_ptr<O> object, fnd::Published<T> O::*value, Write write) {
  return Binding<T>([object, value] { return ((*object).*value).get(); },
                    [object, write = std::move(write)](const T& v, const std::optional<Animation>&) {
                      std::invoke(write, *object, v);
                    });
}

// A binding that reads and assigns the published value itself.
template <class O, class T>
requires std::derived_from<O, fnd::ObservableObject> Binding<T> bind(std::shared_ptr<O> object,
                                                                     fnd::Published<T> O::*value) {
  return bind(std::move(object), value, [value](O& o, const T& v) { (o.*value).set(v); });
}

}  // namespace ui

// Preferences: values views make from their bounds and hand up the tree to readers above.
#pragma once

#include "platform/ui/View.h"

#include <any>
#include <functional>

namespace ui {

// A preference key is a type with a `Value` type, a static `defaultValue()` and a static
// `reduce(Value& gathered, const Value& next)` that folds the values of several views, in tree order.

// The type-erased forms the templates below use.
struct PreferenceOps {
  const void* tag = nullptr;
  std::function<std::any()> defaultValue;
  std::function<void(std::any& gathered, const std::any& next)> reduce;
  std::function<bool(const std::any&, const std::any&)> equal;
};
View preferenceSource(const View& content, const void* tag, std::function<std::any(const Rect& windowBounds)> make);
View preferenceReader(const View& content, PreferenceOps ops, std::function<void(const std::any&)> action);
View extentPreferenceSource(const View& content, const void* tag, std::function<std::any(const Rect& extent)> make);

template <class Key>
const void* preferenceTag() {
  static const char id = 0;
  return &id;
}

template <class Key>
PreferenceOps preferenceOps() {
  using V = typename Key::Value;
  PreferenceOps ops;
  ops.tag = preferenceTag<Key>();
  ops.defaultValue = [] { return std::any(Key::defaultValue()); };
  ops.reduce = [](std::any& gathered, const std::any& next) {
    Key::reduce(std::any_cast<V&>(gathered), std::any_cast<const V&>(next));
  };
  ops.equal = [](const std::any& a, const std::any& b) {
    return std::any_cast<const V&>(a) == std::any_cast<const V&>(b);
  };
  return ops;
}

template <class Key>
View View::anchorPreference(std::function<typename Key::Value(const Rect& bounds)> make) const {
  return preferenceSource(*this, preferenceTag<Key>(), [make](const Rect& r) { return std::any(make(r)); });
}

// A preference made from the bounds the view's content reaches in the view's own space (`contentExtent`): unlike an
// anchor preference it sees content that overflows the view, and no transform above the view changes it.
template <class Key>
View extentPreference(const View& content, std::function<typename Key::Value(const Rect& extent)> make) {
  return extentPreferenceSource(content, preferenceTag<Key>(), [make](const Rect& r) { return std::any(make(r)); });
}

// Runs `action` after an update whose gathered value differs from the last one reported (the first
// gathered value is reported too).
template <class Key>
View View::onPreferenceChange(std::function<void(const typename Key::Value&)> action) const {
  return preferenceReader(*this, preferenceOps<Key>(),
                          [action](const std::any& v) { action(std::any_cast<const typename Key::Value&>(v)); });
}

}  // namespace ui

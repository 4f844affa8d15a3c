// Environment values: typed keys that flow down the view tree, the built-in ones, and environment objects.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TextMeasurer.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

using Action = std::function<void()>;

// Values a view's descendants read. A key is a type with a `Value` type and a static `defaultValue()`;
// a value set on a view applies to everything below it until set again.
class EnvironmentValues {
 public:
  template <class Key>
  const typename Key::Value& get() const {
    if (const void* p = find(tag<Key>())) return *static_cast<const typename Key::Value*>(p);
    static const typename Key::Value fallback = Key::defaultValue();
    return fallback;
  }
  template <class Key>
  void set(typename Key::Value value) {
    put(tag<Key>(), std::make_shared<const typename Key::Value>(std::move(value)));
  }

 private:
  template <class Key>
  static const void* tag() {
    static const char id = 0;
    return &id;
  }
  const void* find(const void* tag) const;
  void put(const void* tag, std::shared_ptr<const void> value);

  struct Entry {
    const void* tag;
    std::shared_ptr<const void> value;
  };
  std::vector<Entry> entries_;
};

// The font of texts and symbols (the system font at 17 points unless set).
struct FontKey {
  using Value = Font;
  static Font defaultValue() { return Font::system(17); }
};
// The paint of texts, symbols and shapes without a fill of their own (white: the faceplate is always dark).
struct ForegroundKey {
  using Value = Paint;
  static Paint defaultValue() { return Color::white(); }
};
// Extra space after every character of a text, in points.
struct TrackingKey {
  using Value = double;
  static double defaultValue() { return 0; }
};
// The most lines a text may take; none: as many as fit.
struct LineLimitKey {
  using Value = std::optional<int>;
  static std::optional<int> defaultValue() { return std::nullopt; }
};
// How far a text may shrink before it truncates.
struct MinimumScaleFactorKey {
  using Value = double;
  static double defaultValue() { return 1; }
};
struct MultilineTextAlignmentKey {
  using Value = TextAlignment;
  static TextAlignment defaultValue() { return TextAlignment::leading; }
};
// False inside a disabled subtree: buttons and gestures there do not act.
struct IsEnabledKey {
  using Value = bool;
  static bool defaultValue() { return true; }
};
// Dismisses the sheet the view is shown in; absent outside a sheet.
struct DismissKey {
  using Value = Action;
  static Action defaultValue() { return {}; }
};

enum class ScenePhase { active, inactive, background };
// Whether the window is in front; the runtime sets it from its back end.
struct ScenePhaseKey {
  using Value = ScenePhase;
  static ScenePhase defaultValue() { return ScenePhase::active; }
};

// An object shared with every view below (a controller); absent unless placed there.
template <class T>
struct EnvironmentObjectKey {
  using Value = std::shared_ptr<T>;
  static std::shared_ptr<T> defaultValue() { return nullptr; }
};

}  // namespace ui

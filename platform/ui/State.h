// View state: slots keyed by a view's place in the tree, handles to them, bindings, and typed defaults access.
#pragma once

#include "platform/foundation/Defaults.h"
#include "platform/ui/Animation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace ui {

// Where state changes are reported: the runtime rebuilds the views before its next frame. A change made
// with an animation (or inside `withAnimation`) animates what it changes on screen.
class UpdateSink {
 public:
  virtual ~UpdateSink() = default;
  virtual void invalidate(const std::optional<Animation>& animation = std::nullopt) = 0;
  virtual void pushTransaction(const Animation& animation) = 0;
  virtual void popTransaction() = 0;
};

// A handle views and callbacks keep to ask for updates; does nothing once the runtime is gone.
class Updater {
 public:
  Updater() = default;
  explicit Updater(std::weak_ptr<UpdateSink> sink) : sink_(std::move(sink)) {}
  void invalidate(const std::optional<Animation>& animation = std::nullopt) const {
    if (auto s = sink_.lock()) s->invalidate(animation);
  }
  // Runs `changes`; whatever they change on screen animates with `animation`.
  void withAnimation(const Animation& animation, const std::function<void()>& changes) const;

 private:
  std::weak_ptr<UpdateSink> sink_;
};

// A two-way connection to a value stored elsewhere (view state, a setting, a flag of a controller).
template <class T>
class Binding {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(const T&, const std::optional<Animation>&)>;

  Binding(Getter get, Setter set) : get_(std::move(get)), set_(std::move(set)) {}
  // A binding that always reads `value` and ignores writes.
  static Binding constant(T value) {
    return Binding([value] { return value; }, [](const T&, const std::optional<Animation>&) {});
  }

  T get() const { return get_(); }
  T operator*() const { return get_(); }
  void set(const T& value, const std::optional<Animation>& animation = std::nullopt) const { set_(value, animation); }

 private:
  Getter get_;
  Setter set_;
};

// A view's own value, kept by the runtime under the view's place in the tree for as long as the view stays
// in the tree. Copies of the handle share the value; setting it rebuilds the views.
template <class T>
class State {
 public:
  State(std::shared_ptr<T> value, Updater updater) : value_(std::move(value)), updater_(std::move(updater)) {}

  const T& get() const { return *value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }
  void set(T value, const std::optional<Animation>& animation = std::nullopt) const {
    *value_ = std::move(value);
    updater_.invalidate(animation);
  }
  Binding<T> binding() const {
    auto v = value_;
    auto u = updater_;
    return Binding<T>([v] { return *v; },
                      [v, u](const T& x, const std::optional<Animation>& a) {
                        *v = x;
                        u.invalidate(a);
                      });
  }

 private:
  std::shared_ptr<T> value_;
  Updater updater_;
};

// The state slots of one runtime. Each update marks the slots it reads; the others belong to views that
// left the tree and are dropped at the end of the update.
class StateStore {
 public:
  template <class T>
  std::shared_ptr<T> slot(std::uint64_t key, const T& initial) {
    if (reader_) reader_(key);
    auto it = slots_.find(key);
    if (it != slots_.end() && it->second.type == typeTag<T>()) {
      it->second.visited = true;
      return std::static_pointer_cast<T>(it->second.value);
    }
    auto value = std::make_shared<T>(initial);
    slots_[key] = Slot{value, typeTag<T>(), true};
    return value;
  }
  // Marks a slot read in this update without reading it (a view reused whole from the previous update).
  void touch(std::uint64_t key);
  // Told the key of every slot read, so the reader can tell which views read which slots.
  void setReader(std::function<void(std::uint64_t)> reader) { reader_ = std::move(reader); }
  void beginUpdate();
  void endUpdate();
  std::size_t size() const { return slots_.size(); }

 private:
  template <class T>
  static const void* typeTag() {
    static const char id = 0;
    return &id;
  }
  struct Slot {
    std::shared_ptr<void> value;
    const void* type = nullptr;
    bool visited = false;
  };
  std::unordered_map<std::uint64_t, Slot> slots_;
  std::function<void(std::uint64_t)> reader_;
};

// Typed reads and writes of a defaults key for settings bound to views (bool, an integer type, a floating
// type or std::string); the read gives `fallback` while the key is absent or of another kind.
template <class T>
T readDefault(const fnd::Defaults& defaults, std::string_view key, const T& fallback) {
  if constexpr (std::is_same_v<T, bool>) {
    return defaults.getBool(key).value_or(fallback);
  } else if constexpr (std::is_integral_v<T>) {
    auto v = defaults.getInt(key);
    return v ? static_cast<T>(*v) : fallback;
  } else if constexpr (std::is_floating_point_v<T>) {
    auto v = defaults.getDouble(key);
    return v ? static_cast<T>(*v) : fallback;
  } else {
    return defaults.getString(key).value_or(fallback);
  }
}

template <class T>
void writeDefault(fnd::Defaults& defaults, std::string_view key, const T& value) {
  if constexpr (std::is_same_v<T, bool>)
    defaults.setBool(key, value);
  else if constexpr (std::is_integral_v<T>)
    defaults.setInt(key, static_cast<std::int64_t>(value));
  else if constexpr (std::is_floating_point_v<T>)
    defaults.setDouble(key, static_cast<double>(value));
  else
    defaults.setString(key, std::string(value));
}

}  // namespace ui

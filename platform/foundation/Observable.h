// Observable objects: published properties that announce every change to the object's observers
// before the value changes, and run a change handler with the old value after it changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace fnd {

class ObservableObject;

// Keeps one observer registered; destroying or resetting it unregisters. It may outlive the object
// and may be destroyed from inside its own observer.
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription();
  void reset();

 private:
  friend class ObservableObject;
  struct Hub;
  Subscription(std::weak_ptr<Hub> hub, std::uint64_t id) : hub_(std::move(hub)), id_(id) {}

  std::weak_ptr<Hub> hub_;
  std::uint64_t id_ = 0;
};

// The base of every observable object. Its state belongs to one thread (the main thread for every
// object of the system), and observers are called on that thread, in the order they subscribed.
class ObservableObject {
 public:
  ObservableObject();
  virtual ~ObservableObject();
  ObservableObject(const ObservableObject&) = delete;
  ObservableObject& operator=(const ObservableObject&) = delete;

  // Calls `observer` before every change of the object (observers added while an announcement
  // runs hear the next one).
  [[nodiscard]] Subscription observeWillChange(std::function<void()> observer);
  // Announces a change to every observer; published properties call it before they change.
  void sendWillChange();

 private:
  std::shared_ptr<Subscription::Hub> hub_;
};

// A published property of an observable object. Every assignment announces a change (also when the
// value stays the same, so that observers redraw), stores the value, then runs the change handler
// with the old value.
template <typename T>
class Published {
 public:
  using DidSet = std::function<void(const T& old)>;

  Published(ObservableObject& owner, T initial) : owner_(owner), value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

  void set(T value) {
    owner_.sendWillChange();
    T old = std::exchange(value_, std::move(value));
    if (didSet_) didSet_(old);
  }
  Published& operator=(T value) {
    set(std::move(value));
    return *this;
  }

  // The handler run after every assignment (not for the starting value).
  void onDidSet(DidSet handler) { didSet_ = std::move(handler); }

 private:
  ObservableObject& owner_;
  T value_;
  DidSet didSet_;
};

}  // namespace fnd

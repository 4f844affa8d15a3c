// Observable objects: the observer list behind each object and the subscriptions into it.
#include "platform/foundation/Observable.h"

#include <map>
#include <mutex>
#include <vector>

namespace fnd {

// Owned by the ObservableObject through a shared_ptr, while each Subscription holds only a
// weak_ptr, so a subscription that outlives its object finds nothing to lock and resets quietly.
// Ids start at 1 and only grow, so walking the map gives the order of subscribing.
struct Subscription::Hub {
  struct Entry {
    std::function<void()> observer;
    bool live = true;
  };
  std::mutex mutex;
  std::map<std::uint64_t, std::shared_ptr<Entry>> entries;
  std::uint64_t nextId = 1;

  void remove(std::uint64_t id) {
    std::lock_guard lock(mutex);
    auto it = entries.find(id);
    if (it == entries.end()) return;
    // An announcement in progress may hold its own copy of this entry, so erasing it from the map
    // is not enough; the flag tells sendWillChange to skip it.
    it->second->live = false;
    entries.erase(it);
  }
};

Subscription::Subscription(Subscription&& other) noexcept
    : hub_(std::move(other.hub_)), id_(std::exchange(other.id_, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Unregisters the observer held so far; once hub_ and id_ are overwritten nothing could remove
    // it.
    reset();
    hub_ = std::move(other.hub_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

Subscription::~Subscription() { reset(); }

void Subscription::reset() {
  if (auto hub = hub_.lock()) hub->remove(id_);
  hub_.reset();
  id_ = 0;
}

ObservableObject::ObservableObject() : hub_(std::make_shared<Subscription::Hub>()) {}

ObservableObject::~ObservableObject() = default;

Subscription ObservableObject::observeWillChange(std::function<void()> observer) {
  std::lock_guard lock(hub_->mutex);
  const std::uint64_t id = hub_->nextId++;
  hub_->entries.emplace(id, std::make_shared<Subscription::Hub::Entry>(Subscription::Hub::Entry{std::move(observer)}));
  return Subscription(hub_, id);
}

void ObservableObject::sendWillChange() {
  // The list is copied so observers may subscribe and unsubscribe while it runs; one removed
  // during the announcement is not called any more.
  std::vector<std::shared_ptr<Subscription::Hub::Entry>> entries;
  {
    std::lock_guard lock(hub_->mutex);
    entries.reserve(hub_->entries.size());
    for (const auto& [id, entry] : hub_->entries) entries.push_back(entry);
  }
  // An observer may destroy this object, so from here on the loop uses only locals.
  const std::shared_ptr<Subscription::Hub> keep = hub_;
  for (const auto& entry : entries) {
    bool live;
    {
      std::lock_guard lock(keep->mutex);
      live = entry->live;
    }
    // Called without the mutex, because the observer may subscribe or reset, which lock it again.
    if (live) entry->observer();
  }
}

}  // namespace fnd

// View state: the slot store's update marks and animated updates.
#include "platform/ui/State.h"

namespace ui {

// Wraps changes in an animation transaction, and drops state slots left unvisited: beginUpdate
// clears the marks, slot and touch set them, and endUpdate erases the rest.
void Updater::withAnimation(const Animation& animation, const std::function<void()>& changes) const {
  auto s = sink_.lock();
  if (!s) {
    changes();
    return;
  }
  s->pushTransaction(animation);
  try {
    changes();
  } catch (...) {
    // Pops here too, so a throwing change leaves no transaction pushed.
    s->popTransaction();
    throw;
  }
  s->popTransaction();
}

void StateStore::touch(std::uint64_t key) {
  if (auto it = slots_.find(key); it != slots_.end()) it->second.visited = true;
}

void StateStore::beginUpdate() {
  for (auto& [key, slot] : slots_) slot.visited = false;
}

void StateStore::endUpdate() {
  std::erase_if(slots_, [](const auto& kv) { return !kv.second.visited; });
}

}  // namespace ui

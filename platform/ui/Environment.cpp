// Environment values: a small sorted map from key tags to shared immutable values.
#include "platform/ui/Environment.h"

#include <algorithm>

namespace ui {

// Keeps one entry per key tag in a vector sorted by tag address; find and put run the same binary
// search, and an absent tag gives null, which get answers with the key's default.
const void* EnvironmentValues::find(const void* tag) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), tag,
                             [](const Entry& e, const void* t) { return std::less<const void*>()(e.tag, t); });
  return it != entries_.end() && it->tag == tag ? it->value.get() : nullptr;
}

void EnvironmentValues::put(const void* tag, std::shared_ptr<const void> value) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), tag,
                             [](const Entry& e, const void* t) { return std::less<const void*>()(e.tag, t); });
  if (it != entries_.end() && it->tag == tag) {
    it->value = std::move(value);
  } else {
    // The lower bound is where the tag belongs, so inserting here keeps the order later searches
    // need.
    entries_.insert(it, Entry{tag, std::move(value)});
  }
}

}  // namespace ui

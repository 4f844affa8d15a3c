// Typed lookups in a saved state.
#include "platform/au/StateDict.h"

namespace au {

// Finds a key and yields its value when the variant holds the wanted type; the Bytes pointer aims
// into state, so it lasts only while that entry does.
const Bytes* bytesValue(const StateDict& state, const std::string& key) {
  auto it = state.find(key);
  return it == state.end() ? nullptr : std::get_if<Bytes>(&it->second);
}

std::optional<bool> boolValue(const StateDict& state, const std::string& key) {
  auto it = state.find(key);
  if (it == state.end()) return std::nullopt;
  if (const bool* b = std::get_if<bool>(&it->second)) return *b;
  return std::nullopt;
}

Bytes bytesFrom(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace au

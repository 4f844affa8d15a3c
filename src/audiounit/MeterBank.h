// The unit's output meters: two levels under a lock, and the scope ring, shared by the render state
// and the screens.
#pragma once

#include <array>
#include <mutex>

#include "src/audiounit/ScopeBank.h"

namespace k72 {

class MeterBank final {
 public:
  MeterBank() = default;
  MeterBank(const MeterBank&) = delete;
  MeterBank& operator=(const MeterBank&) = delete;

  ScopeBank scope;
  // Guards `levels`: readers and writers take it around each access.
  mutable std::mutex lock;
  std::array<float, 2> levels{0.0f, 0.0f};  // left, right output level

  // Both levels, read under the lock.
  std::array<float, 2> readLevels() const {
    std::lock_guard guard(lock);
    return levels;
  }
};

}  // namespace k72

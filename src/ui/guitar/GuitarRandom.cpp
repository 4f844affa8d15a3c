// A splitmix64 source for the dock's strums.
#include "src/ui/guitar/GuitarRandom.h"

#include <chrono>

namespace k72 {

// Advances the state by a fixed step and scrambles a copy, so equal seeds replay equal draws;
// nothing here locks the state.
double GuitarRandom::uniform(double lo, double hi) {
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Keeping the top 53 bits makes the conversion to double exact and holds unit below 1.
  const double unit = static_cast<double>(z >> 11) * 0x1.0p-53;
  return lo + (hi - lo) * unit;
}

GuitarRandom& GuitarRandom::shared() {
  static GuitarRandom source(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) |
                             1u);
  return source;
}

std::function<double(double, double)> GuitarRandom::sharedUniform() {
  return [](double lo, double hi) { return shared().uniform(lo, hi); };
}

}  // namespace k72

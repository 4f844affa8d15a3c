// The faces' random source and its clock-seeded shared instance.
#include "src/ui/faces/FaceRandom.h"

#include <chrono>

namespace k72 {

// A counter stepped by a fixed constant is scrambled into each output, and the other draws go
// through it, so equal seeds give equal sequences.
std::uint64_t FaceRandom::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits fit a double exactly, so the largest result is 1 − 2^-53.
double FaceRandom::uniform() { return double(next() >> 11) * 0x1.0p-53; }

double FaceRandom::uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

int FaceRandom::uniformInt(int lo, int hi) {
  if (hi <= lo) return lo;
  // Widened first, because hi − lo can overflow an int.
  const std::uint64_t span = std::uint64_t(std::int64_t(hi) - std::int64_t(lo)) + 1;
  return int(std::int64_t(lo) + std::int64_t(next() % span));
}

FaceRandom& FaceRandom::shared() {
  static FaceRandom source(std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^
                           0xD1B54A32D192ED03ull);
  return source;
}

}  // namespace k72

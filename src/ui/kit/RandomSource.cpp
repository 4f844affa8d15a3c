// The splitmix64 steps of the interface's random source and its clock-seeded shared instance.
#include "src/ui/kit/RandomSource.h"

#include <chrono>

namespace k72 {

// Advances one 64-bit counter and scrambles it into the result; the unsigned arithmetic wraps by
// design. Each uniform draw uses up exactly one step, so the seed and the order of draws fix every
// value.
std::uint64_t RandomSource::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53.
double RandomSource::uniform() { return double(next() >> 11) * 0x1.0p-53; }

double RandomSource::uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

RandomSource& RandomSource::shared() {
  static RandomSource source(std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^
                             0xD1B54A32D192ED03ull);
  return source;
}

std::function<double(double, double)> RandomSource::sharedUniform() {
  return [](double lo, double hi) { return shared().uniform(lo, hi); };
}

}  // namespace k72

// The interface's one random source: a seeded splitmix64 generator on the main thread, shared by the faces and
// the guitar dock, and the point where tests inject a seed so that the random choices repeat.
#pragma once

#include <cstdint>
#include <functional>

namespace k72 {

class RandomSource {
 public:
  explicit RandomSource(std::uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed) {}

  // The next 64 random bits.
  std::uint64_t next();
  // A value in [0, 1).
  double uniform();
  // A value in [lo, hi).
  double uniform(double lo, double hi);
  void seed(std::uint64_t seed) { state_ = seed; }

  // The shared source (main thread only), seeded from the wall clock on first use; a test reseeds it through
  // `inject` before it drives a view.
  static RandomSource& shared();
  static void inject(std::uint64_t seed) { shared().seed(seed); }
  // The shared source as the draw in [lo, hi) that the dock and the fretboard's surface take.
  static std::function<double(double, double)> sharedUniform();

 private:
  std::uint64_t state_;
};

}  // namespace k72

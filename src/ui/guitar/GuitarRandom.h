// The dock's one random source (strum strengths and gaps), on the main thread, with a seed tests inject.
#pragma once

#include <cstdint>
#include <functional>

namespace k72 {

class GuitarRandom {
 public:
  explicit GuitarRandom(std::uint64_t seed = 0x2545F4914F6CDD1Dull) : state_(seed) {}
  // A value in [lo, hi).
  double uniform(double lo, double hi);
  void seed(std::uint64_t seed) { state_ = seed; }

  static GuitarRandom& shared();
  // The shared source as the draws the dock and the surface take.
  static std::function<double(double, double)> sharedUniform();

 private:
  std::uint64_t state_;
};

}  // namespace k72

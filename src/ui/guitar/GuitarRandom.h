// The dock's one random source (strum strengths and gaps), on the main thread, with a seed tests inject;
// and the queue that runs a strum's later plucks, which tests replace with a manual one.
#pragma once

#include "platform/foundation/Executor.h"
#include "platform/ui/Environment.h"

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

// The executor of the dock's delayed plucks: the process's main queue unless a view above sets another.
struct GuitarQueueKey {
  using Value = fnd::Executor*;
  static fnd::Executor* defaultValue();
};

}  // namespace k72

// The one random source of the pedal faces: a small seeded generator on the main thread, and the point where
// tests inject a seed so that a face's random choices repeat. Also the scenes' scatter generator, a 32-bit
// xorshift whose dots land in the same places on every frame.
#pragma once

#include <cstdint>

namespace k72 {

class FaceRandom {
 public:
  explicit FaceRandom(std::uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed) {}

  // The next 64 random bits (splitmix64).
  std::uint64_t next();
  // A value in [0, 1).
  double uniform();
  // A value in [lo, hi).
  double uniform(double lo, double hi);
  // An integer in lo…hi, both included (lo when hi < lo).
  int uniformInt(int lo, int hi);
  void seed(std::uint64_t seed) { state_ = seed; }

  // The faces' shared source (main thread only), seeded from the wall clock on first use; a test reseeds it
  // through `inject` before it drives a face.
  static FaceRandom& shared();
  static void inject(std::uint64_t seed) { shared().seed(seed); }

 private:
  std::uint64_t state_;
};

// The scenes' scatter generator: x ^= x << 13, x ^= x >> 17, x ^= x << 5 on 32 bits. A drawing turns each
// output r into the fraction (r mod 1000) / 1000 and takes two outputs per dot, horizontal first.
struct SceneScatter {
  std::uint32_t x = 1;  // a zero state would stay zero

  std::uint32_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  double fraction() { return double(next() % 1000u) / 1000.0; }
};

}  // namespace k72

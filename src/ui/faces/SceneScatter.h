// The scenes' scatter generator, a 32-bit xorshift whose dots land in the same places on every frame.
#pragma once

#include <cstdint>

namespace k72 {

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

// Four-lane float and two-lane double vectors for the block paths (SSE width, any GCC target).
#pragma once

#include <cstring>

namespace k72 {

using V4 = float __attribute__((vector_size(16)));
using V2d = double __attribute__((vector_size(16)));

inline V4 load4(const float* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

inline V4 splat4(float x) { return V4{x, x, x, x}; }

}  // namespace k72

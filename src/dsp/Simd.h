// Four-lane float and two-lane double vectors for the block paths (SSE width, any GCC target).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

// A hot function marked K72_AVX2_CLONES is built twice, for AVX2 with FMA and for the baseline,
// and the loader picks one for the machine (the AVX2 build contracts multiply-adds, so its results
// differ from the baseline's in the last bits). Not under the thread sanitizer, whose start-up
// runs before the clone resolver can, nor on other architectures.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define K72_AVX2_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define K72_AVX2_CLONES
#endif

// As K72_AVX2_CLONES, for block paths that must give the bits of their one-frame step: the AVX2
// build (three-operand forms, blends) leaves out FMA, so no multiply-add is fused.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define K72_AVX2_NO_FMA_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define K72_AVX2_NO_FMA_CLONES
#endif

namespace k72 {

using V4 = float __attribute__((vector_size(16)));
using V2d = double __attribute__((vector_size(16)));
// Lane indices for __builtin_shuffle on V4.
using U4 = unsigned __attribute__((vector_size(16)));
// Four int lanes: read positions, and the lane masks comparisons of V4 give.
using I4 = int32_t __attribute__((vector_size(16)));

inline V4 load4(const float* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

inline V4 splat4(float x) { return V4{x, x, x, x}; }

// |x| lane by lane (the sign bit cleared, as std::fabs does).
inline V4 vabs(V4 x) { return reinterpret_cast<V4>(reinterpret_cast<U4>(x) & 0x7fffffffu); }

// x < lo ? lo : x and x > hi ? hi : x, lane by lane (a NaN lane stays NaN), for floats and V4.
// On SSE the vector forms are one max or min instruction, whose operand order gives exactly these
// results; a compare-and-select would take four.
inline float atLeast(float x, float lo) { return x < lo ? lo : x; }
inline float atMost(float x, float hi) { return x > hi ? hi : x; }
#if defined(__SSE__) || defined(__x86_64__)
inline V4 atLeast(V4 x, float lo) { return _mm_max_ps(_mm_set1_ps(lo), x); }
inline V4 atMost(V4 x, float hi) { return _mm_min_ps(_mm_set1_ps(hi), x); }
#else
inline V4 atLeast(V4 x, float lo) { return x < lo ? splat4(lo) : x; }
inline V4 atMost(V4 x, float hi) { return x > hi ? splat4(hi) : x; }
#endif

// std::sqrt lane by lane (both are correctly rounded, so the bits agree).
inline V4 sqrt4(V4 x) {
#if defined(__SSE__) || defined(__x86_64__)
  return _mm_sqrt_ps(x);
#else
  return V4{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

// The value as it is, hidden from the optimiser: a loop that only moves floats from one array to
// another is otherwise turned into a call to memcpy, whose wide loads of a chunk just stored four
// floats at a time wait for those stores to reach the cache.
[[gnu::always_inline]] inline V4 opaque(V4 v) {
#if defined(__SSE__) || defined(__x86_64__)
  asm("" : "+x"(v));
#endif
  return v;
}

// Whether every lane, or any lane, of a comparison holds.
inline bool allLanes(I4 m) {
#if defined(__SSE__) || defined(__x86_64__)
  return _mm_movemask_ps(reinterpret_cast<__m128>(m)) == 0xF;
#else
  return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
}
inline bool anyLane(I4 m) {
#if defined(__SSE__) || defined(__x86_64__)
  return _mm_movemask_ps(reinterpret_cast<__m128>(m)) != 0;
#else
  return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

}  // namespace k72

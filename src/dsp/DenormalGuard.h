// Scoped flush-to-zero and denormals-are-zero for the render path (restores the caller's mode).
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define K72_HAS_MXCSR 1
#endif

namespace k72 {

class DenormalGuard {
 public:
#ifdef K72_HAS_MXCSR
  // FTZ is bit 15 of the MXCSR, DAZ bit 6.
  DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
  ~DenormalGuard() { _mm_setcsr(saved_); }
#else
  DenormalGuard() = default;
  ~DenormalGuard() = default;
#endif
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
#ifdef K72_HAS_MXCSR
  unsigned saved_;
#endif
};

}  // namespace k72

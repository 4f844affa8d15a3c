// Sines for the per-sample paths of the pedal kernels: four polynomial sines at once instead of libm calls one by one.
#pragma once

#include <cstdint>

#include "src/dsp/DspMath.h"
#include "src/dsp/Simd.h"

namespace k72 {

// Four sines at once: lane i is sin2piApprox(phase[i]), bit for bit.
inline V4 sin2pi4(float a, float b, float c, float d) { return sin2piApprox(V4{a, b, c, d}); }

// A phase in cycles folded into [0, 1) (any finite value a few cycles either side of it).
inline float wrapUnit(float u) {
  const float w = u - static_cast<float>(static_cast<int32_t>(u));
  return w < 0.0f ? w + 1.0f : w;
}

}  // namespace k72

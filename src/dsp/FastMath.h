// Approximations for the per-sample paths of the pedal kernels, where a libm call per sample would dominate.
#pragma once

#include <bit>
#include <cstdint>

#include "src/dsp/DspMath.h"
#include "src/dsp/Simd.h"

namespace k72 {

// 2^x within 2e-7 relative for x in [-126, 126] (clamped there): the exponent from the nearest
// integer, a degree-6 fit of 2^f on f in [-0.5, 0.5] for the rest.
inline float exp2Approx(float x) {
  const float c = x < -126.0f ? -126.0f : (x > 126.0f ? 126.0f : x);
  const float t = c + 0.5f;
  int32_t k = static_cast<int32_t>(t);  // truncates toward zero: step down for negative t
  if (static_cast<float>(k) > t) --k;
  const float f = c - static_cast<float>(k);
  const float p = ((((((0.00015332501620699806f * f + 0.0013394700325857066f) * f + 0.009618491021888135f) * f +
                      0.05550342286314256f) *
                         f +
                     0.24022647364376779f) *
                        f +
                    0.6931471992063132f) *
                       f +
                   1.0000000004120295f);
  return p * std::bit_cast<float>(static_cast<uint32_t>(k + 127) << 23);
}

// Four sines at once: lane i is sin2piApprox(phase[i]), bit for bit.
inline V4 sin2pi4(float a, float b, float c, float d) { return sin2piApprox(V4{a, b, c, d}); }

// A phase in cycles folded into [0, 1) (any finite value a few cycles either side of it).
inline float wrapUnit(float u) {
  const float w = u - static_cast<float>(static_cast<int32_t>(u));
  return w < 0.0f ? w + 1.0f : w;
}

}  // namespace k72

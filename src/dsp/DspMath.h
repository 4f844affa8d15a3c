// Small numeric helpers shared by the DSP kernels: stereo pair, smoothing coefficients, clamps, conversions, noise.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "src/dsp/Simd.h"

namespace k72 {

// One stereo sample: what every stereo kernel's process returns.
struct Stereo {
  float l = 0.0f;
  float r = 0.0f;
};

// The block paths run chunks of at most this many frames (one control interval). Their buffers
// hold kMaxChunk floats even when a chunk is shorter; entries from the chunk's length on are scratch.
inline constexpr int kMaxChunk = 16;

// 2 pi as the 32-bit constant every filter design and corner coefficient uses.
inline constexpr float kTwoPi = 6.283185f;

// Highest frequency any design accepts, as a fraction of the sample rate.
inline constexpr float kMaxCornerRatio = 0.45f;

// One-pole coefficient that moves 63 % of the way to its target in tau seconds.
inline float timeConstantCoef(float tauSeconds, float sampleRate) {
  return 1.0f - std::exp(-1.0f / (tauSeconds * sampleRate));
}

// A one-pole glide that no longer moves: its step gives back the same bits, and so will every step
// after it while the target stays.
inline bool settled(float value, float target, float k) {
  return std::bit_cast<uint32_t>(value + k * (target - value)) == std::bit_cast<uint32_t>(value);
}

// One-pole coefficient with its corner at f Hz.
inline float cornerCoef(float hz, float sampleRate) { return 1.0f - std::exp(-kTwoPi * hz / sampleRate); }

// x clamped to [lo, hi]; a NaN gives lo (std::clamp would pass it through).
inline float clampf(float x, float lo, float hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

// x clamped to [lo, hi] when finite, else the fallback (for knob values from outside).
inline float sanitize(float x, float lo, float hi, float fallback) {
  return std::isfinite(x) ? (x < lo ? lo : (x > hi ? hi : x)) : fallback;
}

// Largest magnitude an outside sample keeps where it enters the chain or a kernel: far above any
// real signal, small enough that no gain or feedback downstream overflows a float.
inline constexpr float kInputBound = 1e4f;

// An outside sample made safe for a kernel's state: non-finite gives 0, the rest is limited.
inline float cleanSample(float x) { return sanitize(x, -kInputBound, kInputBound, 0.0f); }

// cleanSample lane by lane.
inline V4 cleanSample4(V4 x) {
  const V4 limited = atMost(atLeast(x, -kInputBound), kInputBound);
  return vabs(x) <= std::numeric_limits<float>::max() ? limited : V4{};
}

// Truncating float→int that saturates at the int range; NaN gives the fallback.
template <typename Int = int32_t, typename Real>
inline Int saturatingInt(Real x, Int fallback = 0) {
  if (std::isnan(x)) return fallback;
  constexpr Real lo = static_cast<Real>(std::numeric_limits<Int>::min());
  constexpr Real hi = static_cast<Real>(std::numeric_limits<Int>::max());
  if (x <= lo) return std::numeric_limits<Int>::min();
  if (x >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(x);
}

// tanh for the saturating stages, within a few float ulps of the exact value (|error| < 4e-7), odd,
// exactly 0 at 0 and never beyond ±1: a rational fit of tanh(x)/x in x² on |x| <= 9 (beyond which
// tanh rounds to ±1 in float). Written once for scalars and SIMD lanes (Simd.h) so that a block
// and a sample-by-sample run give the same bits.
template <typename T>
inline T tanhApprox(T x) {
  const T c = atMost(atLeast(x, -9.0f), 9.0f);
  const T t = c * c;
  const T p = ((((((-8.4883967975749171e-14f * t + 5.2778986157403993e-11f) * t - 2.0225289446354825e-8f) * t +
                  1.1154364285322497e-5f) *
                     t +
                 0.0031039644048152496f) *
                    t +
                0.13084018445966741f) *
                   t +
               0.99999999348998675f);
  const T q = ((0.00025461553627731087f * t + 0.0244952141009396f) * t + 0.46417345597663592f) * t + 1.0f;
  const T y = c * p / q;
  return atLeast(atMost(y, 1.0f), -1.0f);
}

inline float fastTanh(float x) { return tanhApprox(x); }

// sin(2π·phase) for a phase in cycles in [0, 1), within about 1e-7: folded to a quarter wave and an
// odd polynomial fit there. The modulation sources evaluate their sine this way, in float.
template <typename T>
inline T sin2piApprox(T phase) {
  const T q = phase >= 0.5f ? phase - 1.0f : phase;
  const T r = q > 0.25f ? 0.5f - q : (q < -0.25f ? -0.5f - q : q);
  const T x = r * 6.28318531f;
  const T x2 = x * x;
  return x * ((((2.6019331215198113e-6f * x2 - 0.00019807435744665745f) * x2 + 0.0083330254619886168f) * x2 -
               0.16666656706902594f) *
                  x2 +
              0.99999999473028265f);
}

inline float fastSin2Pi(double phase) { return sin2piApprox(static_cast<float>(phase)); }

// Phase in cycles advanced by inc and wrapped by subtracting 1 once.
inline double advancePhase(double phase, double inc) {
  phase += inc;
  if (phase >= 1.0) phase -= 1.0;
  return phase;
}

// 32-bit xorshift (13, 17, 5): the themed kernels' noise source, cheap and the same on every run.
struct XorShift32 {
  uint32_t state;

  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }

  // The next state read as a signed 32-bit integer over 2^31, in [−1, 1).
  float signedDraw() { return static_cast<float>(static_cast<int32_t>(next())) / 2147483648.0f; }

  // The next state's top 24 bits over 2^24, in [0, 1).
  float unitDraw() { return static_cast<float>(next() >> 8) / 16777216.0f; }
};

}  // namespace k72

// Small numeric helpers shared by the DSP kernels: stereo pair, smoothing coefficients, clamps, conversions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace k72 {

// One stereo sample: what every stereo kernel's process returns.
struct Stereo {
    float l = 0.0f;
    float r = 0.0f;
};

// 2 pi as the 32-bit constant every filter design and corner coefficient uses.
inline constexpr float kTwoPi = 6.283185f;

// Highest frequency any design accepts, as a fraction of the sample rate.
inline constexpr float kMaxCornerRatio = 0.45f;

// One-pole coefficient that moves 63 % of the way to its target in tau seconds.
inline float timeConstantCoef(float tauSeconds, float sampleRate) {
    return 1.0f - std::exp(-1.0f / (tauSeconds * sampleRate));
}

// One-pole coefficient with its corner at f Hz.
inline float cornerCoef(float hz, float sampleRate) {
    return 1.0f - std::exp(-kTwoPi * hz / sampleRate);
}

// x clamped to [lo, hi]; a NaN gives lo (std::clamp would pass it through).
inline float clampf(float x, float lo, float hi) {
    if (!(x >= lo)) return lo;
    return x > hi ? hi : x;
}

// x clamped to [lo, hi] when finite, else the fallback (for knob values from outside).
inline float sanitize(float x, float lo, float hi, float fallback) {
    return std::isfinite(x) ? (x < lo ? lo : (x > hi ? hi : x)) : fallback;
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

// Phase in cycles advanced by inc and wrapped by subtracting 1 once.
inline double advancePhase(double phase, double inc) {
    phase += inc;
    if (phase >= 1.0) phase -= 1.0;
    return phase;
}

} // namespace k72

// Second-order filter section (direct form I) with the cookbook low-pass, high-pass, shelf and peak designs.
#pragma once

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "src/dsp/DspMath.h"
#include "src/dsp/Simd.h"

namespace k72 {

// T is float for most sections. Low corners at high rates need double: a 10 Hz high-pass at
// 384 kHz has cos(w0) within half a float ulp of 1, which puts a pole on the unit circle.
template <typename T>
struct BasicBiquad {
  // Coefficients normalised so that a0 = 1; a new section passes its input through.
  T b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  // Last two inputs and outputs.
  T x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  // 2 pi: the shared 32-bit constant for float designs, the exact value for double ones.
  static constexpr T kTwoPiT = std::is_same_v<T, float> ? T(kTwoPi) : T(6.283185307179586);

  // Normalised angular frequency; the corner is clamped to 0.45·sr before anything else.
  static T omega(T hz, T sampleRate) {
    const T f = hz < T(kMaxCornerRatio) * sampleRate ? hz : T(kMaxCornerRatio) * sampleRate;
    return kTwoPiT * f / sampleRate;
  }

  void setLowPass(T hz, T q, T sampleRate) {
    const T w0 = omega(hz, sampleRate);
    const T s = std::sin(w0), c = std::cos(w0);
    const T alpha = s / (T(2) * q);
    const T a0 = T(1) + alpha;
    b0 = (T(1) - c) / T(2) / a0;
    b1 = (T(1) - c) / a0;
    b2 = b0;
    a1 = T(-2) * c / a0;
    a2 = (T(1) - alpha) / a0;
  }

  void setHighPass(T hz, T q, T sampleRate) {
    const T w0 = omega(hz, sampleRate);
    const T s = std::sin(w0), c = std::cos(w0);
    const T alpha = s / (T(2) * q);
    const T a0 = T(1) + alpha;
    b0 = (T(1) + c) / T(2) / a0;
    b1 = -(T(1) + c) / a0;
    b2 = b0;
    a1 = T(-2) * c / a0;
    a2 = (T(1) - alpha) / a0;
  }

  // Shelf with slope 1 above hz.
  void setHighShelf(T hz, T gainDb, T sampleRate) {
    const T w0 = omega(hz, sampleRate);
    const T s = std::sin(w0), c = std::cos(w0);
    const T A = std::pow(T(10), gainDb / T(40));
    const T alpha = s / T(2) * T(1.4142135623730951);
    const T r = T(2) * std::sqrt(A) * alpha;
    const T a0 = (A + T(1)) - (A - T(1)) * c + r;
    b0 = A * ((A + T(1)) + (A - T(1)) * c + r) / a0;
    b1 = T(-2) * A * ((A - T(1)) + (A + T(1)) * c) / a0;
    b2 = A * ((A + T(1)) + (A - T(1)) * c - r) / a0;
    a1 = T(2) * ((A - T(1)) - (A + T(1)) * c) / a0;
    a2 = ((A + T(1)) - (A - T(1)) * c - r) / a0;
  }

  void setPeaking(T hz, T q, T gainDb, T sampleRate) {
    const T w0 = omega(hz, sampleRate);
    const T s = std::sin(w0), c = std::cos(w0);
    const T alpha = s / (T(2) * q);
    const T A = std::pow(T(10), gainDb / T(40));
    const T a0 = T(1) + alpha / A;
    b0 = (T(1) + alpha * A) / a0;
    b1 = T(-2) * c / a0;
    b2 = (T(1) - alpha * A) / a0;
    a1 = b1;
    a2 = (T(1) - alpha / A) / a0;
  }

  T process(T x) {
    const T y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  T operator()(T x) { return process(x); }

  // Clears the history, keeps the coefficients.
  void reset() { x1 = x2 = y1 = y2 = T(0); }
};

using Biquad = BasicBiquad<float>;
// For corners low against the rate (DC blockers and low cuts): designed and run in double.
using BiquadD = BasicBiquad<double>;

// A scalar design run on the lanes of a vector (left and right in lanes 0 and 1), with exactly the
// arithmetic of the scalar section's process in each lane: V4 runs a Biquad, V2d a BiquadD.
template <typename V>
struct BasicStereoBiquad {
  using T = std::remove_cvref_t<decltype(std::declval<V>()[0])>;

  // Every lane holding x.
  static V splat(T x) {
    V v{};
    for (std::size_t i = 0; i < sizeof(V) / sizeof(T); ++i) v[i] = x;
    return v;
  }

  V b0 = splat(1), b1{}, b2{}, a1{}, a2{};
  V x1{}, x2{}, y1{}, y2{};

  // Takes the coefficients of a scalar design; keeps the history.
  void set(const BasicBiquad<T>& d) {
    b0 = splat(d.b0);
    b1 = splat(d.b1);
    b2 = splat(d.b2);
    a1 = splat(d.a1);
    a2 = splat(d.a2);
  }

  V process(V x) {
    const V y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  V operator()(V x) { return process(x); }

  void reset() { x1 = x2 = y1 = y2 = V{}; }
};

using StereoBiquad = BasicStereoBiquad<V4>;
// For corners low against the rate: a double design on two double lanes, the stereo form of BiquadD.
using StereoBiquadD = BasicStereoBiquad<V2d>;

// One sample of a section (a biquad, or one of its stereo or vector forms) with the newest output
// entering the sum last, so that each sample waits on one multiply-add of the one before instead of
// two. Rounds differently from the sections' own process, which sums in the textbook order.
template <typename Section, typename V>
[[gnu::always_inline]] inline V newestLast(Section& f, V x) {
  const V y = (f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a2 * f.y2) - f.a1 * f.y1;
  f.x2 = f.x1;
  f.x1 = x;
  f.y2 = f.y1;
  f.y1 = y;
  return y;
}

}  // namespace k72

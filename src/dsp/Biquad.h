// Second-order filter section (direct form I) with the cookbook low-pass, high-pass, shelf and peak designs.
#pragma once

#include <cmath>

#include "src/dsp/DspMath.h"
#include "src/dsp/Simd.h"

namespace k72 {

struct Biquad {
  // Coefficients normalised so that a0 = 1; a new section passes its input through.
  float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
  // Last two inputs and outputs.
  float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

  // Normalised angular frequency; the corner is clamped to 0.45·sr before anything else.
  static float omega(float hz, float sampleRate) {
    const float f = hz < kMaxCornerRatio * sampleRate ? hz : kMaxCornerRatio * sampleRate;
    return kTwoPi * f / sampleRate;
  }

  void setLowPass(float hz, float q, float sampleRate) {
    const float w0 = omega(hz, sampleRate);
    const float s = std::sin(w0), c = std::cos(w0);
    const float alpha = s / (2.0f * q);
    const float a0 = 1.0f + alpha;
    b0 = (1.0f - c) / 2.0f / a0;
    b1 = (1.0f - c) / a0;
    b2 = b0;
    a1 = -2.0f * c / a0;
    a2 = (1.0f - alpha) / a0;
  }

  void setHighPass(float hz, float q, float sampleRate) {
    const float w0 = omega(hz, sampleRate);
    const float s = std::sin(w0), c = std::cos(w0);
    const float alpha = s / (2.0f * q);
    const float a0 = 1.0f + alpha;
    b0 = (1.0f + c) / 2.0f / a0;
    b1 = -(1.0f + c) / a0;
    b2 = b0;
    a1 = -2.0f * c / a0;
    a2 = (1.0f - alpha) / a0;
  }

  // Shelf with slope 1 above hz.
  void setHighShelf(float hz, float gainDb, float sampleRate) {
    const float w0 = omega(hz, sampleRate);
    const float s = std::sin(w0), c = std::cos(w0);
    const float A = std::pow(10.0f, gainDb / 40.0f);
    const float alpha = s / 2.0f * 1.4142135f;
    const float r = 2.0f * std::sqrt(A) * alpha;
    const float a0 = (A + 1.0f) - (A - 1.0f) * c + r;
    b0 = A * ((A + 1.0f) + (A - 1.0f) * c + r) / a0;
    b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c) / a0;
    b2 = A * ((A + 1.0f) + (A - 1.0f) * c - r) / a0;
    a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c) / a0;
    a2 = ((A + 1.0f) - (A - 1.0f) * c - r) / a0;
  }

  void setPeaking(float hz, float q, float gainDb, float sampleRate) {
    const float w0 = omega(hz, sampleRate);
    const float s = std::sin(w0), c = std::cos(w0);
    const float alpha = s / (2.0f * q);
    const float A = std::pow(10.0f, gainDb / 40.0f);
    const float a0 = 1.0f + alpha / A;
    b0 = (1.0f + alpha * A) / a0;
    b1 = -2.0f * c / a0;
    b2 = (1.0f - alpha * A) / a0;
    a1 = b1;
    a2 = (1.0f - alpha / A) / a0;
  }

  float process(float x) {
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  float operator()(float x) { return process(x); }

  // Clears the history, keeps the coefficients.
  void reset() { x1 = x2 = y1 = y2 = 0.0f; }
};

// The same design run on the lanes of a vector (left and right in lanes 0 and 1), with exactly the
// arithmetic of Biquad::process in each lane.
struct StereoBiquad {
  V4 b0 = splat4(1.0f), b1{}, b2{}, a1{}, a2{};
  V4 x1{}, x2{}, y1{}, y2{};

  // Takes the coefficients of a scalar design; keeps the history.
  void set(const Biquad& d) {
    b0 = splat4(d.b0);
    b1 = splat4(d.b1);
    b2 = splat4(d.b2);
    a1 = splat4(d.a1);
    a2 = splat4(d.a2);
  }

  V4 process(V4 x) {
    const V4 y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  V4 operator()(V4 x) { return process(x); }

  void reset() { x1 = x2 = y1 = y2 = V4{}; }
};

}  // namespace k72

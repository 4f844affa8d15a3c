// A control value that glides toward its target, as the kernels smooth their knobs and gestures.
#pragma once

namespace k72 {

// Each step moves the value the fraction k of the remaining way to its target (k from
// timeConstantCoef, DspMath.h). It reads as its current value, and assigning a float sets it at
// once (a reset or a prepare jumps straight to the target).
struct Smoothed {
  float value = 0.0f;

  constexpr Smoothed() = default;
  constexpr Smoothed(float v) : value(v) {}  // implicit: `mixCur = mix` jumps

  float step(float target, float k) {
    value += k * (target - value);
    return value;
  }

  constexpr operator float() const { return value; }
};

}  // namespace k72

// One-pole smoother: y moves toward its input by a fraction k per sample.
#pragma once

namespace k72 {

struct OnePole {
  float y = 0.0f;

  // k from timeConstantCoef or cornerCoef (DspMath.h), between 0 and 1.
  float process(float x, float k) {
    y += k * (x - y);
    return y;
  }

  float operator()(float x, float k) { return process(x, k); }

  void reset() { y = 0.0f; }
};

}  // namespace k72

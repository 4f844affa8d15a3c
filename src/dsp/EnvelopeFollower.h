// Level envelope with separate attack and release smoothing.
#pragma once

namespace k72 {

struct EnvelopeFollower {
  float env = 0.0f;

  // v is the owner's level measure (e.g. |x|); ka while rising, kr while falling.
  float process(float v, float ka, float kr) {
    env += (v - env) * (v > env ? ka : kr);
    return env;
  }

  float operator()(float v, float ka, float kr) { return process(v, ka, kr); }

  void reset() { env = 0.0f; }
};

}  // namespace k72

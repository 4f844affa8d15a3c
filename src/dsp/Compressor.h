// Feed-forward compressor with a soft knee and a saturating output.
#pragma once

#include <cmath>

#include "src/dsp/DspMath.h"
#include "src/dsp/EnvelopeFollower.h"

namespace k72 {

struct Compressor {
  EnvelopeFollower follower;
  float attackC = 0.01f;
  float releaseC = 0.001f;
  float thresholdDb = -25.0f;
  float makeupDb = 0.0f;
  float level = 1.0f;

  // sustain 0..1 lowers the threshold (-15 to -35 dB), lengthens the release (60 to 600 ms) and
  // adds makeup gain; level 0..1 is the output gain.
  void configure(float sustain, float levelKnob, float sampleRate);

  void reset() { follower.reset(); }

  float process(float m) {
    const float env = follower.process(std::fabs(m), attackC, releaseC);
    const float v = kDbPerLn * std::log(env > 0.00001f ? env : 0.00001f) - thresholdDb;
    // A 6 dB soft knee; above it 90 % of the excess is removed.
    float g = 0.0f;
    if (v > 3.0f)
      g = 0.9f * v;
    else if (v > -3.0f)
      g = 0.9f * (v + 3.0f) * (v + 3.0f) / 12.0f;
    return fastTanh(std::exp(kLnPerDb * (makeupDb - g)) * m * level);
  }

 private:
  static constexpr float kDbPerLn = 8.685889638f;   // 20 / ln 10
  static constexpr float kLnPerDb = 0.1151292546f;  // ln 10 / 20
};

}  // namespace k72

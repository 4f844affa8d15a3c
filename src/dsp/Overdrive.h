// Overdrive: a mid-hump clipper with a bias, a state-variable tone low-pass and a small mid lift.
#pragma once

#include <cmath>

#include "src/dsp/Biquad.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/SVF.h"

namespace k72 {

struct Overdrive {
  BiquadD dcBlock;  // 15 Hz: double, or at 384 kHz its design rounds to a pole at 1
  Biquad hump;
  SVF toneLP;
  Biquad midPeak;
  float gain = 1.0f;
  float toneG = 0.3f;
  float level = 1.0f;

  Overdrive() { toneLP.set(toneG, kToneDamping); }

  void prepare(float sampleRate);
  void reset();

  // drive, tone, level 0..1: gain 1 to 50, tone corner 500 Hz to 4 kHz.
  void configure(float drive, float tone, float levelKnob, float sampleRate);

  float process(float m) {
    const float d = static_cast<float>(dcBlock(static_cast<double>(m)));
    const float h = hump(d);
    // The bias makes the clipping asymmetric; its own tanh is subtracted so silence stays 0.
    const float s = fastTanh(0.5f * (gain * h + d) + 0.12f) - kBiasTanh;
    return midPeak(toneLP.lowPass(s)) * level;
  }

  float operator()(float m) { return process(m); }

 private:
  static constexpr float kToneDamping = 1.2f;
  static inline const float kBiasTanh = fastTanh(0.12f);
};

}  // namespace k72

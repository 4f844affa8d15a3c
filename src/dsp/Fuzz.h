// Two-stage fuzz: cubic clipping stages run at twice the rate between band-limiting filters.
#pragma once

#include "src/dsp/Biquad.h"

namespace k72 {

struct Fuzz {
  // The low cuts run in double: at 30 Hz, or 120 Hz at twice 384 kHz, float designs drift by
  // half a decibel.
  BiquadD preHP;
  Biquad preLP, toneLP, toneHP;
  BiquadD stage1HP, stage2HP;
  Biquad stage1LP, stage2LP;
  float prevIn = 0.0f;
  float gain1 = 1.0f;
  float gain2 = 1.0f;
  float tone = 0.5f;  // 0 = all tone low-pass, 1 = all tone high-pass
  float level = 1.0f;

  void prepare(float sampleRate);
  void reset();

  // sustain, tone and level are knob values 0..1: 10 to 60 dB of drive split over the two stages.
  void configure(float sustain, float toneKnob, float levelKnob);

  // Cubic soft clip: x - x³/3 inside ±1, ±2/3 outside.
  static float clip(float x) {
    if (x > 1.0f) return 2.0f / 3.0f;
    if (x < -1.0f) return -2.0f / 3.0f;
    return x - x * x * x * (1.0f / 3.0f);
  }

  float process(float x) {
    const float a = preLP(static_cast<float>(preHP(static_cast<double>(x))));
    const float w1 = stages((prevIn + a) * 0.5f);
    const float w2 = stages(a);
    prevIn = a;
    const float v = (w1 + w2) * 0.5f;
    const float lo = toneLP(v);
    const float hi = toneHP(v);
    return level * ((1.0f - tone) * lo + tone * hi);
  }

  float operator()(float x) { return process(x); }

  // n <= kMaxChunk samples in place, the same as n calls of process bit for bit; each filter stage
  // runs as one loop over the chunk, the two clipping stages (at twice the rate) side by side in
  // vector lanes, the second a few sub-samples behind the first.
  void processBlock(float* x, int n);

 private:
  float stages(float s) {
    const float u = stage1LP(static_cast<float>(stage1HP(static_cast<double>(clip(gain1 * s)))));
    return stage2LP(static_cast<float>(stage2HP(static_cast<double>(clip(gain2 * u)))));
  }
};

}  // namespace k72

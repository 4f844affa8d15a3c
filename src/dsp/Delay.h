// Stereo delay: gliding time, equal-power crossfade on big jumps, damped saturating feedback.
#pragma once

#include "src/dsp/Biquad.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"

namespace k72 {

struct Delay {
  FracDelayLine lineL, lineR;
  // Delay in use, samples. Double, so that the glide's last steps (a ten-thousandth of the distance
  // per sample) still move it: in float it would stall several samples short of long targets.
  double current = 12000.0;
  float target = 12000.0f;  // delay asked for, samples
  float xfFrom = 0.0f;      // delay being faded out, samples
  float xfPos = 1.0f;       // crossfade position; 1 = none running
  float xfInc = 0.001f;
  float slewCoef = 0.001f;
  StereoBiquad dampLP, dampHP;  // feedback filters, left and right in lanes 0 and 1
  double lfoPhase = 0.0;
  double lfoInc = 0.0;
  float feedback = 0.4f;
  float mix = 0.3f;
  float modDepth = 0.0f;
  float sr = 48000.0f;

  Delay();

  // Sizes both lines so 2 s (the right line 3.3 % longer, plus modulation) fit at this rate.
  void prepare(float sampleRate);
  void reset();

  // timeMs 20..2000; feedbackKnob, mixKnob, modKnob 0..1. Small time moves glide, a jump of more
  // than 80 ms crossfades (unless one is running, then only the target moves).
  void configure(float timeMs, float feedbackKnob, float mixKnob, float modKnob);

  // e is the engage amount: it scales only what enters the lines, so repeats die away naturally.
  Stereo process(float l, float r, float e);

  // n <= kMaxChunk samples in place, e per sample; the arrays hold kMaxChunk floats. Same result
  // as n single samples.
  void processBlock(float* l, float* r, const float* e, int n);
};

}  // namespace k72

// Plate reverb: pre-delay, input diffusers and a two-branch modulated tank (Dattorro's figure-eight).
#pragma once

#include <array>
#include <cstdint>

#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"

namespace k72 {

struct Reverb {
  // Lengths are in samples at the plate's reference rate of 29761 Hz, scaled by k.
  static constexpr float kRefRate = 29761.0f;

  FracDelayLine pre, in0, in1, in2, in3, modA, delA1, apA, delA2, modB, delB1, apB, delB2;
  float bw = 0.0f, dampA = 0.0f, dampB = 0.0f, cutL = 0.0f, cutR = 0.0f;
  double lfoA = 0.0, lfoB = 0.25;
  double lfoIncA = 0.0, lfoIncB = 0.0;
  float sr = 48000.0f;
  float k = 1.612849f;
  float preLen = 600.0f;
  float decay = 0.5f;
  float dampCoef = 0.5f;
  float bwCoef = 0.9f;
  float cutCoef = 0.02f;
  float excursion = 0.0f;
  float wet = 0.3f;
  float dry = 1.0f;

  Reverb();

  // Sizes every line so the largest plate fits at this rate (at least as at 96 kHz) and resets.
  void prepare(float sampleRate);
  void reset();

  // Knob values 0..1 and the mode 0..2 (small, medium, large plate).
  void configure(float decayKnob, float tone, float mod, float mixKnob, int32_t modeIndex);

  // e is the engage amount: it scales only what enters the plate, so the tail dies away naturally.
  Stereo process(float l, float r, float e);

  // n <= kMaxChunk samples in place, e per sample; the arrays hold kMaxChunk floats. Each line is
  // run over the chunk in turn; the result is the sample-by-sample one, bit for bit.
  void processBlock(float* l, float* r, const float* e, int n);

 private:
  struct Lengths {
    float in0, in1, in2, in3, modA, delA1, apA, delA2, modB, delB1, apB, delB2;
  };
  struct Taps {
    std::array<int32_t, 7> l{}, r{};
  };

  void tank(FracDelayLine& mod, FracDelayLine& del1, FracDelayLine& ap, FracDelayLine& del2, float& damp, float modLen,
            float del1Len, float apLen, const float* in, const float* sweep, int n);
  void scaleLengths();
  // processBlock for any n, and for a whole chunk (while the shortest all-pass reaches past it).
  void runAny(float* l, float* r, const float* e, int n);
  void runChunk(float* l, float* r, const float* e);
  void modulatedAllpass(FracDelayLine& mod, float modLen, const float* in, const float* sweep, float* out);
  void outputTaps(float* yL, float* yR) const;

  Lengths len_{};
  Taps taps_{};
};

}  // namespace k72

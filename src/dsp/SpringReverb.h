// Spring reverb tank: dispersive all-pass chain, two combs with a damped saturating loop, wobble.
#pragma once

#include <array>
#include <cstdint>

#include "src/dsp/AllpassDelay.h"
#include "src/dsp/Biquad.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"
#include "src/dsp/OnePole.h"

namespace k72 {

struct SpringReverb {
  static constexpr int kAllpasses = 8;

  Biquad hp, lp;
  std::array<AllpassDelay, kAllpasses> aps;
  std::array<float, kAllpasses> apBase{};
  FracDelayLine comb1, comb2;
  int32_t comb1Delay = 1, comb2Delay = 1;
  OnePole damp;
  float dampCoef = 0.2f;
  float loopFeedback = 0.62f;
  float lastLoop = 0.0f;
  AllpassDelay outAP;
  // An all-pass delay split into whole and fractional parts, kept until the delay moves.
  struct SplitDelay {
    float delay = -1.0f;
    FracDelayLine::Offset offset{1, 1.0f};
  };
  std::array<SplitDelay, kAllpasses> apSplit{};
  SplitDelay outSplit;
  double wobblePhase = 0.0;
  double wobbleInc = 0.0;
  float wobbleDepth = 0.0f;

  SpringReverb();

  // Allocates every line for the rate and clears it.
  void prepare(float sampleRate);
  void reset();

  // One control step (16 samples) of the slow wobble of two of the all-passes.
  void advanceWobble();

  // x is the mono send, drive the dwell; returns the left tap and its all-passed right copy.
  Stereo process(float x, float drive);

  // The same for n <= kMaxChunk samples: x, outL and outR hold kMaxChunk floats. Each stage runs
  // over the whole chunk in turn; every line still sees its samples in order, so the result is
  // the sample-by-sample one, bit for bit.
  void processBlock(const float* x, float drive, float* outL, float* outR, int n);
};

}  // namespace k72

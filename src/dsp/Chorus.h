// Stereo chorus: one mono line read at two swept delays, the right one longer and swept the other way.
#pragma once

#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"

namespace k72 {

struct Chorus {
  FracDelayLine line;
  double phase = 0.0;
  double inc = 0.0;
  float baseL = 600.0f;
  float baseR = 780.0f;
  float depth = 0.0f;
  float blend = 0.5f;

  Chorus();

  // Sizes the line for the rate and resets.
  void prepare(float sampleRate);
  void reset();

  // Knob values 0..1: rate 0.1 to 5 Hz, lag 5 to 20 ms, depth up to 4 ms.
  void configure(float rate, float depthKnob, float lag, float blendKnob, float sampleRate);

  Stereo process(float l, float r) {
    line.write((l + r) * 0.5f);
    phase = advancePhase(phase, inc);
    const float e = fastSin2Pi(phase) * depth;
    const float dL = baseL + e, dR = baseR - e;
    const float wL = line.read(dL > 2.0f ? dL : 2.0f);
    const float wR = line.read(dR > 2.0f ? dR : 2.0f);
    return {blend * wL + (1.0f - blend) * l, blend * wR + (1.0f - blend) * r};
  }

  // The chain's form, any n: each frame above the silent engage amount (BlendedRun.h) moves the
  // fraction e[j] of the way to what process gives for it; a silent frame holds every state still.
  // The same bits as that loop.
  void processBlock(float* l, float* r, const float* e, int n);

 private:
  // m (1 to kMaxChunk) sounding frames in place, each blended by its g; l, r and g hold kMaxChunk
  // floats (those past m are read but play no part). The line must fit the chunk's reads and writes.
  void blendChunk(float* l, float* r, const float* g, int m);
};

}  // namespace k72

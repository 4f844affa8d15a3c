// Built-in speaker cabinet as six biquads (guitar or bass voicing), both channels in vector lanes.
#pragma once

#include "src/dsp/Biquad.h"
#include "src/dsp/DspMath.h"

namespace k72 {

// The low cut and the low band (down to 35 Hz and 105 Hz) run in double: in float their designs
// drift by half a decibel at 384 kHz. The sections hold the designs; each runs in transposed form
// (two states per lane updated from the newest input and output, no history to move along), which
// takes fewer steps per frame than the direct form.
struct CabSim {
  StereoBiquadD hp1, hp2, notch;
  StereoBiquad presence, lp1, lp2;

  // The sections' states, in the order above.
  struct LowState {
    V2d s1{}, s2{};
  };
  struct HighState {
    V4 s1{}, s2{};
  };
  LowState lowStates[3];
  HighState highStates[3];

  void configure(bool bass, float sampleRate);

  // Left and right in lanes 0 and 1 (the other lanes are scratch).
  V4 process(V4 x) {
    float l[kMaxChunk] = {x[0]}, r[kMaxChunk] = {x[1]};
    processBlock(l, r, 1);
    return V4{l[0], r[0], 0.0f, 0.0f};
  }

  V4 operator()(V4 x) { return process(x); }

  // n <= kMaxChunk frames of the pair in place, frame by frame as process.
  void processBlock(float* l, float* r, int n);

  void reset();
};

}  // namespace k72

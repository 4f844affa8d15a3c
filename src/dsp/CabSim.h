// Built-in speaker cabinet as six biquads (guitar or bass voicing), both channels in vector lanes.
#pragma once

#include "src/dsp/Biquad.h"

namespace k72 {

// The low cut and the low band (down to 35 Hz and 105 Hz) run in double: in float their designs
// drift by half a decibel at 384 kHz.
struct CabSim {
  StereoBiquadD hp1, hp2, notch;
  StereoBiquad presence, lp1, lp2;

  void configure(bool bass, float sampleRate);

  // Left and right in lanes 0 and 1 (the other lanes are scratch).
  V4 process(V4 x) {
    const V2d low = notch(hp2(hp1(V2d{static_cast<double>(x[0]), static_cast<double>(x[1])})));
    return lp2(lp1(presence(V4{static_cast<float>(low[0]), static_cast<float>(low[1]), 0.0f, 0.0f})));
  }

  V4 operator()(V4 x) { return process(x); }

  void reset();
};

}  // namespace k72

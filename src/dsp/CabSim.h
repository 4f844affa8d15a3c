// Built-in speaker cabinet as six biquads (guitar or bass voicing), both channels in vector lanes.
#pragma once

#include "src/dsp/Biquad.h"

namespace k72 {

struct CabSim {
  StereoBiquad hp1, hp2, notch, presence, lp1, lp2;

  void configure(bool bass, float sampleRate);

  V4 process(V4 x) { return lp2(lp1(presence(notch(hp2(hp1(x)))))); }

  V4 operator()(V4 x) { return process(x); }

  void reset();
};

}  // namespace k72

// Built-in speaker cabinet as six biquads (guitar or bass voicing).
#pragma once

#include "src/dsp/Biquad.h"

namespace k72 {

struct CabSim {
    Biquad hp1, hp2, notch, presence, lp1, lp2;

    void configure(bool bass, float sampleRate);

    float process(float x) { return lp2(lp1(presence(notch(hp2(hp1(x)))))); }

    float operator()(float x) { return process(x); }

    void reset();
};

} // namespace k72

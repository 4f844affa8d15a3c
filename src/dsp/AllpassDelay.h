// Schroeder all-pass section over a fractional delay line.
#pragma once

#include <cstdint>

#include "src/dsp/FracDelayLine.h"

namespace k72 {

struct AllpassDelay {
    FracDelayLine line;
    float delaySamples = 1.0f;
    float g = 0.5f;

    void prepare(int32_t minSamples) { line.prepare(minSamples); }

    float process(float x) {
        const float r = line.read(delaySamples);
        const float v = x + g * r;
        line.write(v);
        return r - g * v;
    }

    float operator()(float x) { return process(x); }

    void clear() { line.clear(); }
};

} // namespace k72

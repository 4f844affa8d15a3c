// Stereo delay: gliding time, equal-power crossfade on big jumps, damped saturating feedback.
#pragma once

#include <cmath>

#include "src/dsp/Biquad.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"

namespace k72 {

struct Delay {
    FracDelayLine lineL, lineR;
    float current = 12000.0f;   // delay in use, samples
    float target = 12000.0f;    // delay asked for, samples
    float xfFrom = 0.0f;        // delay being faded out, samples
    float xfPos = 1.0f;         // crossfade position; 1 = none running
    float xfInc = 0.001f;
    float slewCoef = 0.001f;
    Biquad dampLPL, dampLPR, dampHPL, dampHPR;
    float fbL = 0.0f, fbR = 0.0f;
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

    Stereo process(float l, float r, float e) {
        if (xfPos >= 1.0f) current += slewCoef * (target - current);
        lfoPhase = advancePhase(lfoPhase, lfoInc);
        const float f = static_cast<float>(std::sin(6.283185307179586 * lfoPhase)) * modDepth;
        float wL = lineL.read(atLeast2(current + f));
        float wR = lineR.read(atLeast2(1.033f * current - f));
        if (xfPos < 1.0f) {
            const float oL = lineL.read(atLeast2(xfFrom + f));
            const float oR = lineR.read(atLeast2(1.033f * xfFrom - f));
            const float s = std::sin(1.5707964f * xfPos);
            const float c = std::cos(1.5707964f * xfPos);
            wL = s * wL + c * oL;
            wR = s * wR + c * oR;
            xfPos = xfPos + xfInc < 1.0f ? xfPos + xfInc : 1.0f;
        }
        // Disengaged, the repeats are capped at 0.85 so they always die away.
        const float cap = 0.85f + 0.2f * e;
        const float g = cap < feedback ? cap : feedback;
        fbL = std::tanh(g * dampHPL(dampLPL(wL)));
        fbR = std::tanh(g * dampHPR(dampLPR(wR)));
        lineL.write(e * l + fbL);
        lineR.write(e * r + fbR);
        return {l + mix * wL, r + mix * wR};
    }

private:
    static float atLeast2(float d) { return d > 2.0f ? d : 2.0f; }
};

} // namespace k72

// Plate reverb: pre-delay, input diffusers and a two-branch modulated tank (Dattorro's figure-eight).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"

namespace k72 {

struct Reverb {
    // Lengths below are in samples at the plate's reference rate of 29761 Hz, scaled by k.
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
    int32_t mode = -1;

    Reverb();

    // Sizes every line so the largest plate fits at this rate (at least as at 96 kHz) and resets.
    void prepare(float sampleRate);
    void reset();

    // Knob values 0..1 and the mode 0..2 (small, medium, large plate).
    void configure(float decayKnob, float tone, float mod, float mixKnob, int32_t modeIndex);

    Stereo process(float l, float r, float e) {
        pre.write(e * (l + r) * 0.5f);
        bw += (pre.read(preLen) - bw) * bwCoef;
        float x = allpass(in0, len_.in0, 0.75f, bw);
        x = allpass(in1, len_.in1, 0.75f, x);
        x = allpass(in2, len_.in2, 0.625f, x);
        const float xd = allpass(in3, len_.in3, 0.625f, x);

        lfoA = advancePhase(lfoA, lfoIncA);
        lfoB = advancePhase(lfoB, lfoIncB);
        const float sA = std::sin(kTwoPi * static_cast<float>(lfoA));
        const float sB = std::sin(kTwoPi * static_cast<float>(lfoB));

        const float tB = delB2.read(len_.delB2);
        const float tA = delA2.read(len_.delA2);
        tank(modA, delA1, apA, delA2, dampA, len_.modA + sA * excursion, len_.delA1, len_.apA, xd + decay * tB);
        tank(modB, delB1, apB, delB2, dampB, len_.modB + sB * excursion, len_.delB1, len_.apB, xd + decay * tA);

        const Taps& t = taps_;
        const float yL = delB1.tap(t.l[0]) + delB1.tap(t.l[1]) - apB.tap(t.l[2]) + delB2.tap(t.l[3])
            - delA1.tap(t.l[4]) - apA.tap(t.l[5]) - delA2.tap(t.l[6]);
        const float yR = delA1.tap(t.r[0]) + delA1.tap(t.r[1]) - apA.tap(t.r[2]) + delA2.tap(t.r[3])
            - delB1.tap(t.r[4]) - apB.tap(t.r[5]) - delB2.tap(t.r[6]);
        // Subtracting the 140 Hz low-pass keeps the tail's rumble out.
        cutL += (yL - cutL) * cutCoef;
        cutR += (yR - cutR) * cutCoef;
        return {0.6f * wet * (yL - cutL) + dry * l, 0.6f * wet * (yR - cutR) + dry * r};
    }

private:
    struct Lengths {
        float in0, in1, in2, in3, modA, delA1, apA, delA2, modB, delB1, apB, delB2;
    };
    struct Taps {
        std::array<int32_t, 7> l{}, r{};
    };

    // Schroeder all-pass of gain g over line X read at n: read-then-write.
    static float allpass(FracDelayLine& line, float n, float g, float input) {
        const float d = line.read(n);
        const float v = input - g * d;
        line.write(v);
        return d + g * v;
    }

    // One tank branch: modulated all-pass, delay, damping, all-pass, delay.
    void tank(FracDelayLine& mod, FracDelayLine& del1, FracDelayLine& ap, FracDelayLine& del2, float& damp,
              float modLen, float del1Len, float apLen, float input) {
        const float d = mod.read(modLen);
        const float v = input + 0.7f * d;
        mod.write(v);
        del1.write(d - 0.7f * v);
        damp += (del1.read(del1Len) - damp) * dampCoef;
        const float a = ap.read(apLen);
        const float v2 = decay * damp - 0.5f * a;
        ap.write(v2);
        del2.write(a + 0.5f * v2);
    }

    void scaleLengths();

    Lengths len_{};
    Taps taps_{};
};

} // namespace k72

// Plate reverb sizing, knob conversion and the scaled lengths and output taps.
#include "src/dsp/Reverb.h"

#include <algorithm>

#include "src/dsp/KnobTaper.h"

namespace k72 {

namespace {

// Reference lengths of the tank and diffuser lines, in the order of Reverb's lines after pre.
constexpr float kLens[12] = {142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163};

// Output taps (reference samples): left reads B's lines and subtracts A's, right the mirror.
constexpr float kTapsL[7] = {266, 2974, 1913, 1996, 1990, 187, 1066};
constexpr float kTapsR[7] = {353, 3627, 1228, 2673, 2111, 335, 121};

constexpr float kSize[3] = {0.45f, 1.0f, 1.55f};
constexpr float kPreDelay[3] = {0.005f, 0.012f, 0.028f};

int32_t capacityFor(float n, float sr) {
    // Room for the largest plate (1.55, rounded up to 1.6) plus the modulation excursion.
    const float rate = std::max(sr, 96000.0f);
    return saturatingInt(n * 1.6f * rate / Reverb::kRefRate) + 128;
}

} // namespace

Reverb::Reverb() { prepare(48000.0f); }

void Reverb::prepare(float sampleRate) {
    sr = sampleRate;
    pre.prepare(std::max<int32_t>(8192, saturatingInt(0.03f * sr) + 8));
    FracDelayLine* lines[12] = {&in0, &in1, &in2, &in3, &modA, &delA1, &apA, &delA2, &modB, &delB1, &apB, &delB2};
    for (int i = 0; i < 12; ++i) {
        const int32_t need = capacityFor(kLens[i], sr);
        if (lines[i]->capacity() < need) lines[i]->prepare(need);
    }
    cutCoef = cornerCoef(140.0f, sr);
    mode = -1;
    scaleLengths();
    reset();
}

void Reverb::reset() {
    for (FracDelayLine* line : {&pre, &in0, &in1, &in2, &in3, &modA, &delA1, &apA, &delA2, &modB, &delB1, &apB, &delB2})
        line->clear();
    bw = dampA = dampB = cutL = cutR = 0.0f;
}

void Reverb::configure(float decayKnob, float tone, float mod, float mixKnob, int32_t modeIndex) {
    const int m = modeIndex < 0 ? 0 : (modeIndex > 2 ? 2 : modeIndex);
    const float size = kSize[m];
    mode = modeIndex;
    k = size * sr / kRefRate;
    preLen = kPreDelay[m] * sr;
    const float T = knobTaper(modeIndex, decayKnob);
    // One pass round the size-1 tank takes 0.7254124 s and holds four decay stages.
    decay = std::min(std::pow(10.0f, -3.0f * 0.25f * 0.7254124f * size / T), 0.985f);
    float C = 1500.0f * std::pow(2.0f, 3.3f * tone);
    if (modeIndex == 2) C *= 0.8f;
    const float nyq = kMaxCornerRatio * sr;
    dampCoef = cornerCoef(std::min(C, nyq), sr);
    bwCoef = cornerCoef(std::min(1.6f * C + 3000.0f, nyq), sr);
    excursion = 24.0f * mod * mod * sr / kRefRate;
    lfoIncA = (0.45 + 0.9 * static_cast<double>(mod)) / static_cast<double>(sr);
    lfoIncB = (0.31 + 0.7 * static_cast<double>(mod)) / static_cast<double>(sr);
    wet = 1.5f * std::pow(mixKnob, 1.4f);
    dry = mixKnob < 0.75f ? 1.0f : std::max(0.0f, 1.0f - 4.0f * (mixKnob - 0.75f));
    scaleLengths();
}

void Reverb::scaleLengths() {
    float* out[12] = {&len_.in0, &len_.in1, &len_.in2, &len_.in3, &len_.modA, &len_.delA1,
                      &len_.apA, &len_.delA2, &len_.modB, &len_.delB1, &len_.apB, &len_.delB2};
    for (int i = 0; i < 12; ++i) *out[i] = kLens[i] * k;
    // Left taps read delB1, delB1, apB, delB2, delA1, apA, delA2; right the A/B mirror.
    const FracDelayLine* lineL[7] = {&delB1, &delB1, &apB, &delB2, &delA1, &apA, &delA2};
    const FracDelayLine* lineR[7] = {&delA1, &delA1, &apA, &delA2, &delB1, &apB, &delB2};
    for (int i = 0; i < 7; ++i) {
        taps_.l[static_cast<std::size_t>(i)] = std::clamp(saturatingInt(kTapsL[i] * k), 1, lineL[i]->capacity() - 1);
        taps_.r[static_cast<std::size_t>(i)] = std::clamp(saturatingInt(kTapsR[i] * k), 1, lineR[i]->capacity() - 1);
    }
}

} // namespace k72

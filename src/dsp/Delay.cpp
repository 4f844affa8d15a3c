// Delay sizing, reset and time/feedback conversion.
#include "src/dsp/Delay.h"

namespace k72 {

namespace {

constexpr int32_t kMinLine = 262144;

int32_t lineFor(float sr) {
    // 2 s on the longer right line plus the 2 ms sweep and the interpolation margin.
    const int32_t need = saturatingInt(2.0f * 1.033f * sr + 0.002f * sr) + 8;
    return need > kMinLine ? need : kMinLine;
}

} // namespace

Delay::Delay() {
    lineL.prepare(kMinLine);
    lineR.prepare(kMinLine);
}

void Delay::prepare(float sampleRate) {
    sr = sampleRate;
    const int32_t need = lineFor(sr);
    if (lineL.capacity() < need) {
        lineL.prepare(need);
        lineR.prepare(need);
    }
    current = target = 0.5f * sr;
    xfPos = 1.0f;
    xfInc = 1.0f / (0.04f * sr);
    slewCoef = timeConstantCoef(0.1f, sr);
    dampHPL.setHighPass(150.0f, 0.7f, sr);
    dampHPR.setHighPass(150.0f, 0.7f, sr);
    lfoInc = 0.35 / static_cast<double>(sr);
    reset();
}

void Delay::reset() {
    lineL.clear();
    lineR.clear();
    dampLPL.reset();
    dampLPR.reset();
    dampHPL.reset();
    dampHPR.reset();
    fbL = fbR = 0.0f;
    lfoPhase = 0.0;
    xfPos = 1.0f;
}

void Delay::configure(float timeMs, float feedbackKnob, float mixKnob, float modKnob) {
    const float n = sr * (clampf(timeMs, 20.0f, 2000.0f) * 0.001f);
    if (std::fabs(n - target) > 0.5f) {
        if (std::fabs(n - current) > 0.08f * sr && xfPos >= 1.0f) {
            xfFrom = current;
            xfPos = 0.0f;
            current = n;
        }
        target = n;
    }
    feedback = 1.05f * feedbackKnob;
    mix = mixKnob;
    modDepth = modKnob * 0.002f * sr;
    const float corner = 6000.0f + 6000.0f * (1.0f - feedbackKnob);
    dampLPL.setLowPass(corner, 0.7f, sr);
    dampLPR.setLowPass(corner, 0.7f, sr);
}

} // namespace k72

// Spring reverb sizing and state handling; line lengths scale with the sample rate.
#include "src/dsp/SpringReverb.h"

namespace k72 {

namespace {

// Nominal all-pass delays in milliseconds: spread so the chirps of the spring do not line up.
constexpr float kApMs[SpringReverb::kAllpasses] = {3.1f, 4.3f, 5.9f, 7.9f, 9.7f, 11.4f, 13.2f, 15.8f};

} // namespace

SpringReverb::SpringReverb() {
    // Small lines until prepare sizes them, so an unprepared spring is still safe to run.
    for (AllpassDelay& ap : aps) ap.prepare(8);
    comb1.prepare(8);
    comb2.prepare(8);
    outAP.prepare(8);
    outAP.delaySamples = 1.0f;
    outAP.g = 0.5f;
}

void SpringReverb::prepare(float sr) {
    hp.setHighPass(600.0f, 0.7f, sr);
    lp.setLowPass(4000.0f, 0.7f, sr);
    for (int i = 0; i < kAllpasses; ++i) {
        const float a = kApMs[i] * 0.001f * sr;
        apBase[i] = a;
        aps[i].prepare(saturatingInt(a) + 64);
        aps[i].delaySamples = a;
        aps[i].g = 0.65f;
    }
    comb1Delay = saturatingInt(0.041f * sr);
    comb2Delay = saturatingInt(0.047f * sr);
    comb1.prepare(comb1Delay + 8);
    comb2.prepare(comb2Delay + 8);
    outAP.prepare(saturatingInt(0.006f * sr) + 8);
    outAP.delaySamples = 0.006f * sr;
    outAP.g = 0.5f;
    damp.y = 0.0f;
    dampCoef = timeConstantCoef(0.00005305165f, sr);
    wobbleInc = 0.8 / static_cast<double>(sr);
    wobbleDepth = 0.00015f * sr;
    lastLoop = 0.0f;
    prepared = true;
    reset();
}

void SpringReverb::reset() {
    hp.reset();
    lp.reset();
    for (AllpassDelay& ap : aps) ap.clear();
    comb1.clear();
    comb2.clear();
    outAP.clear();
    damp.y = 0.0f;
    lastLoop = 0.0f;
}

void SpringReverb::advanceWobble() {
    wobblePhase = advancePhase(wobblePhase, 16.0 * wobbleInc);
    const float w = wobbleDepth * static_cast<float>(std::sin(6.283185307179586 * wobblePhase));
    aps[2].delaySamples = apBase[2] + w;
    aps[5].delaySamples = apBase[5] - w;
}

} // namespace k72

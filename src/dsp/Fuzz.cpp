// Fuzz filter designs and knob conversion.
#include "src/dsp/Fuzz.h"

#include <cmath>

namespace k72 {

void Fuzz::prepare(float sr) {
    preHP.setHighPass(30.0f, 0.7f, sr);
    preLP.setLowPass(7000.0f, 0.7f, sr);
    toneLP.setLowPass(1000.0f, 0.6f, sr);
    toneHP.setHighPass(1000.0f, 0.6f, sr);
    // The clipping stages run at twice the rate.
    const float os = 2.0f * sr;
    stage1HP.setHighPass(120.0f, 0.7f, os);
    stage2HP.setHighPass(120.0f, 0.7f, os);
    stage1LP.setLowPass(5500.0f, 0.7f, os);
    stage2LP.setLowPass(5500.0f, 0.7f, os);
    reset();
}

void Fuzz::reset() {
    preHP.reset();
    preLP.reset();
    toneLP.reset();
    toneHP.reset();
    stage1HP.reset();
    stage1LP.reset();
    stage2HP.reset();
    stage2LP.reset();
    prevIn = 0.0f;
}

void Fuzz::configure(float sustain, float toneKnob, float levelKnob) {
    gain1 = gain2 = std::pow(10.0f, (50.0f * sustain + 10.0f) / 40.0f);
    tone = toneKnob;
    level = 0.9f * levelKnob * levelKnob;
}

} // namespace k72

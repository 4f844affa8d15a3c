// Cabinet voicings: a low cut, a mid scoop or bass bump, a presence band and a steep top cut.
#include "src/dsp/CabSim.h"

namespace k72 {

void CabSim::configure(bool bass, float sampleRate) {
    if (bass) {
        hp1.setHighPass(35.0f, 0.7f, sampleRate);
        hp2.setHighPass(35.0f, 0.7f, sampleRate);
        notch.setPeaking(105.0f, 0.8f, 8.0f, sampleRate);
        presence.setPeaking(900.0f, 0.7f, -5.0f, sampleRate);
        lp1.setLowPass(3000.0f, 0.8f, sampleRate);
        lp2.setLowPass(3000.0f, 0.8f, sampleRate);
    } else {
        hp1.setHighPass(80.0f, 0.7f, sampleRate);
        hp2.setHighPass(80.0f, 0.7f, sampleRate);
        notch.setPeaking(400.0f, 1.2f, -2.5f, sampleRate);
        presence.setPeaking(2400.0f, 1.0f, 2.5f, sampleRate);
        lp1.setLowPass(4800.0f, 0.8f, sampleRate);
        lp2.setLowPass(4800.0f, 0.8f, sampleRate);
    }
}

void CabSim::reset() {
    hp1.reset();
    hp2.reset();
    notch.reset();
    presence.reset();
    lp1.reset();
    lp2.reset();
}

} // namespace k72

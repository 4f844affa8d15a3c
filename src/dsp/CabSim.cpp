// Cabinet voicings: a low cut, a mid scoop or bass bump, a presence band and a steep top cut.
#include "src/dsp/CabSim.h"

namespace k72 {

void CabSim::configure(bool bass, float sampleRate) {
  Biquad d;
  if (bass) {
    d.setHighPass(35.0f, 0.7f, sampleRate);
    hp1.set(d);
    hp2.set(d);
    d.setPeaking(105.0f, 0.8f, 8.0f, sampleRate);
    notch.set(d);
    d.setPeaking(900.0f, 0.7f, -5.0f, sampleRate);
    presence.set(d);
    d.setLowPass(3000.0f, 0.8f, sampleRate);
    lp1.set(d);
    lp2.set(d);
  } else {
    d.setHighPass(80.0f, 0.7f, sampleRate);
    hp1.set(d);
    hp2.set(d);
    d.setPeaking(400.0f, 1.2f, -2.5f, sampleRate);
    notch.set(d);
    d.setPeaking(2400.0f, 1.0f, 2.5f, sampleRate);
    presence.set(d);
    d.setLowPass(4800.0f, 0.8f, sampleRate);
    lp1.set(d);
    lp2.set(d);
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

}  // namespace k72

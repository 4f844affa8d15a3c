// Cabinet voicings: a low cut, a mid scoop or bass bump, a presence band and a steep top cut.
#include "src/dsp/CabSim.h"

namespace k72 {

void CabSim::configure(bool bass, float sampleRate) {
  const double rate = sampleRate;
  BiquadD low;
  Biquad d;
  if (bass) {
    low.setHighPass(35.0, 0.7, rate);
    hp1.set(low);
    hp2.set(low);
    low.setPeaking(105.0, 0.8, 8.0, rate);
    notch.set(low);
    d.setPeaking(900.0f, 0.7f, -5.0f, sampleRate);
    presence.set(d);
    d.setLowPass(3000.0f, 0.8f, sampleRate);
    lp1.set(d);
    lp2.set(d);
  } else {
    low.setHighPass(80.0, 0.7, rate);
    hp1.set(low);
    hp2.set(low);
    low.setPeaking(400.0, 1.2, -2.5, rate);
    notch.set(low);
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

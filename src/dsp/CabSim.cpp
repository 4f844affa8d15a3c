// Cabinet voicings: a low cut, a mid scoop or bass bump, a presence band and a steep top cut.
#include "src/dsp/CabSim.h"

#include "src/dsp/Simd.h"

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

namespace {

// One frame of a section in transposed form: y = b0 x + s1, then the states from x and y.
template <typename Section, typename State, typename V>
[[gnu::always_inline]] inline V step(const Section& f, State& s, V x) {
  const V y = f.b0 * x + s.s1;
  s.s1 = (f.b1 * x - f.a1 * y) + s.s2;
  s.s2 = f.b2 * x - f.a2 * y;
  return y;
}

}  // namespace

K72_AVX2_CLONES
void CabSim::processBlock(float* l, float* r, int n) {
  // The states live in locals: the stores to l and r could otherwise alias them.
  LowState a = lowStates[0], b = lowStates[1], c = lowStates[2];
  HighState d = highStates[0], e = highStates[1], f = highStates[2];
  for (int j = 0; j < n; ++j) {
    const V2d u = step(notch, c, step(hp2, b, step(hp1, a, V2d{static_cast<double>(l[j]), static_cast<double>(r[j])})));
    const V4 v = step(
        lp2, f, step(lp1, e, step(presence, d, V4{static_cast<float>(u[0]), static_cast<float>(u[1]), 0.0f, 0.0f})));
    l[j] = v[0];
    r[j] = v[1];
  }
  lowStates[0] = a;
  lowStates[1] = b;
  lowStates[2] = c;
  highStates[0] = d;
  highStates[1] = e;
  highStates[2] = f;
}

void CabSim::reset() {
  for (LowState& s : lowStates) s = LowState{};
  for (HighState& s : highStates) s = HighState{};
}

}  // namespace k72

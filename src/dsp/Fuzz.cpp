// Fuzz filter designs and knob conversion.
#include "src/dsp/Fuzz.h"

#include <cmath>

#include "src/dsp/DspMath.h"

namespace k72 {

void Fuzz::prepare(float sr) {
  preHP.setHighPass(30.0, 0.7, static_cast<double>(sr));
  preLP.setLowPass(7000.0f, 0.7f, sr);
  toneLP.setLowPass(1000.0f, 0.6f, sr);
  toneHP.setHighPass(1000.0f, 0.6f, sr);
  // The clipping stages run at twice the rate.
  const float os = 2.0f * sr;
  stage1HP.setHighPass(120.0, 0.7, static_cast<double>(os));
  stage2HP.setHighPass(120.0, 0.7, static_cast<double>(os));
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

void Fuzz::processBlock(float* x, int n) {
  // Filter states live in locals: the stores to the chunk could otherwise alias them.
  BiquadD hp = preHP;
  Biquad lp = preLP;
  float a[kMaxChunk];
  for (int j = 0; j < n; ++j) a[j] = lp(static_cast<float>(hp(static_cast<double>(x[j]))));
  preHP = hp;
  preLP = lp;

  // The two sub-samples of each input sample, in order, through both clipping stages.
  float w[2 * kMaxChunk];
  float prev = prevIn;
  for (int j = 0; j < n; ++j) {
    w[2 * j] = (prev + a[j]) * 0.5f;
    w[2 * j + 1] = a[j];
    prev = a[j];
  }
  prevIn = prev;
  BiquadD h1 = stage1HP, h2 = stage2HP;
  Biquad l1 = stage1LP, l2 = stage2LP;
  const float g1 = gain1, g2 = gain2;
  for (int j = 0; j < 2 * n; ++j) {
    const float u = l1(static_cast<float>(h1(static_cast<double>(clip(g1 * w[j])))));
    w[j] = l2(static_cast<float>(h2(static_cast<double>(clip(g2 * u)))));
  }
  stage1HP = h1;
  stage1LP = l1;
  stage2HP = h2;
  stage2LP = l2;

  Biquad tl = toneLP, th = toneHP;
  const float t = tone, lvl = level;
  for (int j = 0; j < n; ++j) {
    const float v = (w[2 * j] + w[2 * j + 1]) * 0.5f;
    const float lo = tl(v);
    const float hi = th(v);
    x[j] = lvl * ((1.0f - t) * lo + t * hi);
  }
  toneLP = tl;
  toneHP = th;
}

}  // namespace k72

// Wireless: station wander, glow drive, the dial's state-variable band-pass, noise and the speaker.
#include "src/dsp/Wireless.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/BlendedRun.h"

namespace k72 {

namespace {

constexpr float kLog2Of18 = 4.169925f;  // the dial spans 220 Hz · 18^dial

}  // namespace

Wireless::Wireless() { prepare(48000.0f); }

void Wireless::prepare(float sampleRate) {
  sr = sampleRate;
  knobCoef = timeConstantCoef(0.06f, sr);
  walkCoef = timeConstantCoef(0.35f, sr);
  envAtk = timeConstantCoef(0.004f, sr);
  envRel = timeConstantCoef(0.18f, sr);
  popDecay = std::exp(-1.0f / (0.012f * sr));
  hissK = cornerCoef(3200.0f, sr);
  spkK = cornerCoef(4200.0f, sr);
  spkHPK = cornerCoef(150.0f, sr);
  reset();
}

void Wireless::reset() {
  svfLow = svfBand = 0.0f;
  walkIn = 0;
  env = 0.0f;
  popEnv = 0.0f;
  hissLP = 0.0f;
  spkLP = spkHP = 0.0f;
  walkTarget = walkCur = fadeTarget = fadeCur = 0.0f;
  dialCur = dial;
  driftCur = drift;
  hissCur = hiss;
  glowCur = glow;
  mixCur = mix;
}

// The step that process and processBlock share, inlined into both.
[[gnu::always_inline]] inline Stereo Wireless::tick(float l, float r) {
  l = cleanSample(l);
  r = cleanSample(r);

  dialCur.step(dial, knobCoef);
  driftCur.step(drift, knobCoef);
  hissCur.step(hiss, knobCoef);
  glowCur.step(glow, knobCoef);
  mixCur.step(mix, knobCoef);

  // Every quarter second the station wanders to a new tuning (up to ±0.45 octave) and fade.
  if (--walkIn <= 0) {
    walkIn = saturatingInt(0.25f * sr);
    walkTarget = 0.45f * driftCur * rng.signedDraw();
    fadeTarget = driftCur * (0.5f + 0.5f * rng.signedDraw());
  }
  walkCur.step(walkTarget, walkCoef);

  const float x = 0.5f * (l + r);
  const float level = std::fabs(x);
  env += (level > env ? envAtk : envRel) * (level - env);

  const float s = (1.0f - 0.25f * glowCur) * fastTanh((1.0f + 5.0f * glowCur) * x);  // tube glow

  // 220 Hz to 3960 Hz on the dial; never above 0.16·sr, where the filter would turn unstable.
  const float fc = 220.0f * std::exp2(kLog2Of18 * dialCur + walkCur);
  const float f = 2.0f * std::sin(0.5f * kTwoPi * std::min(0.16f * sr, fc) / sr);
  svfLow += f * svfBand;
  const float high = s - svfLow - svfQ * svfBand;
  svfBand += f * high;
  fadeCur.step(fadeTarget, walkCoef);
  const float station = 1.6f * svfBand * (1.0f - 0.55f * fadeCur);

  hissLP += hissK * (rng.signedDraw() - hissLP);
  float pop = popEnv;
  if (rng.signedDraw() > 0.99995f - 0.0004f * hissCur) pop = 0.6f + 0.4f * std::fabs(rng.signedDraw());
  popEnv = pop * popDecay;
  const float duck = 0.2f + 0.8f * std::max(0.0f, 1.0f - 9.0f * env);  // the noise sinks under a loud input
  const float noise = (0.22f * rng.signedDraw() * popEnv + 0.035f * hissLP) * hissCur * duck;

  spkLP += spkK * (station + noise - spkLP);
  spkHP += spkHPK * (spkLP - spkHP);
  const float y = spkLP - spkHP;  // 150 Hz to 4200 Hz

  const float dry = std::sqrt(1.0f - 0.75f * mixCur * mixCur);
  return {dry * l + mixCur * y, dry * r + mixCur * y};
}

Stereo Wireless::process(float l, float r) { return tick(l, r); }

void Wireless::processBlock(float* l, float* r, const float* e, int n) {
  blendedRun(l, r, e, n, [this](float x, float y) { return tick(x, y); });
}

}  // namespace k72

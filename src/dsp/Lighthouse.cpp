// Lighthouse: lamp rotation, the Doppler tap, fog echoes and the horn's envelope and tone.
#include "src/dsp/Lighthouse.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/BlendedRun.h"
#include "src/dsp/FastMath.h"

namespace k72 {

namespace {

constexpr int32_t kDopplerLine = 1024;
constexpr int32_t kBaseFogLine = 8192;  // at 48 kHz

float wrap(float phase) { return phase >= 1.0f ? phase - 1.0f : phase; }

}  // namespace

Lighthouse::Lighthouse() {
  line.prepare(kDopplerLine);
  fogLine.prepare(kBaseFogLine);
  prepare(48000.0f);
}

void Lighthouse::prepare(float sampleRate) {
  sr = sampleRate;
  // The longer fog tap swings out to 76 ms.
  const int32_t fogNeed = saturatingInt(0.076f * sr) + 16;
  if (fogLine.capacity() < fogNeed) fogLine.prepare(fogNeed);
  knobCoef = timeConstantCoef(0.06f, sr);
  massCoef = timeConstantCoef(1.5f, sr);
  dopBase = std::min(240.0f, 0.005f * sr);
  dopDepth = std::min(150.0f, 0.0031f * sr);
  fogK = cornerCoef(1500.0f, sr);
  hornAtk = timeConstantCoef(0.25f, sr);
  hornRel = timeConstantCoef(1.4f, sr);
  hornInc1 = 96.0f / sr;
  hornInc2 = 121.0f / sr;
  hornK = cornerCoef(420.0f, sr);
  reset();
}

void Lighthouse::reset() {
  rotPhase = 0.0;
  rotHzCur = 0.125f + 7.9f * beam * beam;
  line.clear();
  fogLine.clear();
  hornEnv = 0.0f;
  hornOn = 0;
  hornP1 = hornP2 = 0.0f;
  hornLP = 0.0f;
  fogP1 = fogP2 = 0.0;
  fogLP = 0.0f;
  lensCur = lens;
  fogCur = fog;
  mixCur = mix;
}

// The step that process and processBlock share, inlined into both.
[[gnu::always_inline]] inline Stereo Lighthouse::tick(float l, float r) {
  l = cleanSample(l);
  r = cleanSample(r);

  lensCur.step(lens, knobCoef);
  fogCur.step(fog, knobCoef);
  mixCur.step(mix, knobCoef);
  rotHzCur.step(0.125f + 7.9f * beam * beam, massCoef);  // the lamp speeds up over seconds

  rotPhase = advancePhase(rotPhase, static_cast<double>(rotHzCur) / static_cast<double>(sr));
  fogP1 = advancePhase(fogP1, 0.11 / static_cast<double>(sr));
  fogP2 = advancePhase(fogP2, 0.17 / static_cast<double>(sr));
  // The lamp's sine and cosine and both fog sweeps in one go.
  const V4 sines = sin2pi4(static_cast<float>(rotPhase), static_cast<float>(rotPhase + 0.25), static_cast<float>(fogP1),
                           static_cast<float>(fogP2));
  const float sinT = sines[0];

  const float m = 0.5f * (l + r);
  line.write(m);
  float t = line.read(std::max(2.0f, dopBase + dopDepth * lensCur * sinT));

  fogLine.write(m);
  const float a = fogLine.read(std::max(2.0f, 0.041f * sr + 0.006f * sr * sines[2]));
  const float b = fogLine.read(std::max(2.0f, 0.067f * sr - 0.009f * sr * sines[3]));
  fogLP += fogK * (0.6f * a + 0.5f * b - fogLP);

  // The horn blows while its count runs and releases from the last counted sample on.
  float horn = 0.0f;
  bool sounding = true;
  float target = 0.0f, coef = hornRel;
  if (hornOn > 0) {
    if (hornOn != 1) {
      target = 1.0f;
      coef = hornAtk;
    }
    --hornOn;
  } else if (!(hornEnv > 0.0005f)) {
    sounding = false;
  }
  if (sounding) {
    hornP1 = wrap(hornP1 + hornInc1);
    hornP2 = wrap(hornP2 + hornInc2);
    hornEnv += coef * (target - hornEnv);
    hornLP += hornK * (0.7f * sin2piApprox(hornP1) + 0.45f * sin2piApprox(hornP2) - hornLP);
    horn = 0.24f * hornEnv * hornLP;
  }

  // Loud while the lamp faces the listener, up to 85 % down as it turns away.
  const float face = 0.5f + 0.5f * sines[1];  // cos θ
  const float flash = face * face * face * face;
  t *= 1.0f - 0.85f * lensCur * (1.0f - flash);

  const float pan = 0.7f * lensCur * sinT;
  const float dry = std::sqrt(1.0f - 0.75f * mixCur * mixCur);
  const float fogWet = fogCur * fogLP;
  return {(1.41421f * std::sqrt(0.5f * (1.0f - pan)) * t + fogWet) * mixCur + dry * l + horn,
          (1.41421f * std::sqrt(0.5f * (1.0f + pan)) * t + fogWet) * mixCur + dry * r + horn};
}

Stereo Lighthouse::process(float l, float r) { return tick(l, r); }

void Lighthouse::processBlock(float* l, float* r, const float* e, int n) {
  blendedRun(l, r, e, n, [this](float x, float y) { return tick(x, y); });
}

}  // namespace k72

// Hot Springs: line modulation, feedback with hold, the geyser's pitch sweep, bubbles and the dry path.
#include "src/dsp/Soak.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/FastMath.h"

namespace k72 {

namespace {

constexpr int32_t kBaseLine = 16384;  // at 48 kHz

}  // namespace

Soak::Soak() {
  lineA.prepare(kBaseLine);
  lineB.prepare(kBaseLine);
  prepare(48000.0f);
}

void Soak::prepare(float sampleRate) {
  sr = sampleRate;
  // Room for the longer centre plus the widest steam and stir sweeps.
  const int32_t need = saturatingInt(0.127f * sr) + 1300;
  if (lineA.capacity() < need) lineA.prepare(need);
  if (lineB.capacity() < need) lineB.prepare(need);
  // 93 and 127 ms, kept clear of the end of the lines (14500 and 15500 samples at 48 kHz).
  baseA = std::min(static_cast<float>(lineA.capacity() - 1884), 0.093f * sr);
  baseB = std::min(static_cast<float>(lineB.capacity() - 884), 0.127f * sr);
  fbUp = timeConstantCoef(0.06f, sr);
  fbDown = timeConstantCoef(0.25f, sr);
  holdUp = timeConstantCoef(0.12f, sr);
  holdDown = timeConstantCoef(0.3f, sr);
  geyserDecay = std::exp(-1.0f / (0.45f * sr));
  geyserSweep = std::min(380.0f, 0.007f * sr);
  stirCoef = timeConstantCoef(0.08f, sr);
  stirDepth = std::min(400.0f, 0.008f * sr);
  kToneCold = cornerCoef(1400.0f, sr);
  kToneHot = cornerCoef(10000.0f, sr);
  knobCoef = timeConstantCoef(0.06f, sr);
  sweepCoef = timeConstantCoef(0.012f, sr);
  reset();
}

void Soak::reset() {
  lineA.clear();
  lineB.clear();
  phase1 = phase2 = 0.0;
  lpA = lpB = 0.0f;
  flip = 1.0f;
  lastWash = 0.0f;
  bubbleLP = 0.0f;
  holdActive = false;
  fbCurrent = feedback;
  holdAmt = 0.0f;
  geyser = 0.0f;
  stirTarget = stirCur = 0.0f;
  dryLPL = dryLPR = 0.0f;
  steamCur = steamDepth;
  mixCur = mix;
  lpCur = lpCoef;
  sweepCur = 0.0f;
  tempCur = temp;
  wtL = wtR = 0.0f;
}

// The step that process and processBlock share, inlined into both.
[[gnu::always_inline]] inline Stereo Soak::tick(float l, float r, float e) {
  l = cleanSample(l);
  r = cleanSample(r);
  const float x = e * 0.5f * (l + r);

  holdAmt += (holdActive ? holdUp : holdDown) * ((holdActive ? 1.0f : 0.0f) - holdAmt);
  // Holding pushes the loop just past unity; the tanh in the lines keeps it bounded.
  const float fbTarget = holdActive ? 1.012f : feedback;
  fbCurrent += (fbTarget > fbCurrent ? fbUp : fbDown) * (fbTarget - fbCurrent);

  geyser *= geyserDecay;
  stirCur.step(stirTarget, stirCoef);
  tempCur.step(temp, knobCoef);
  steamCur.step(steamDepth, knobCoef);
  mixCur.step(mix, knobCoef);
  lpCur.step(lpCoef, knobCoef);
  sweepCur.step(geyser * geyser * geyserSweep, sweepCoef);

  const double rate = 0.45 + 1.7 * static_cast<double>(tempCur);
  phase1 = advancePhase(phase1, 0.11 * rate / static_cast<double>(sr));
  phase2 = advancePhase(phase2, 0.173 * rate / static_cast<double>(sr));
  const V4 sines = sin2pi4(static_cast<float>(phase1), static_cast<float>(phase2), 0.0f, 0.0f);
  const float s1 = sines[0];
  const float s2 = sines[1];

  // A geyser shortens both lines, raising the pitch, and then lets them relax.
  const float depth = steamCur + stirCur * stirDepth;
  const float rA = lineA.read(std::max(2.0f, baseA + depth * s1 - sweepCur));
  const float rB = lineB.read(std::max(2.0f, baseB - depth * s2 - sweepCur));
  lpA += lpCur * (rA - lpA);
  lpB += lpCur * (rB - lpB);
  // Both lines' saturation in one go.
  const V4 fed = tanhApprox(V4{fbCurrent * lpB + x, fbCurrent * lpA + 0.7f * x, 0.0f, 0.0f});
  lineA.write(fed[0]);
  lineB.write(fed[1]);

  // Bubbles: a level-following square wave at half the wash's crossing rate.
  const float wash = 0.5f * (lpA + lpB);
  if (wash > 0.0f && lastWash <= 0.0f) flip = -flip;
  lastWash = wash;
  bubbleLP += 0.02f * (std::min(0.8f, 2.0f * std::fabs(wash)) * flip - bubbleLP);
  const float bubble = bubbleLP * bubbleAmt * (0.25f + 1.9f * tempCur);

  // The dry path darkens while the pool is held; it runs also while the pedal is off.
  const float dryK = 0.9f - 0.82f * holdAmt;
  dryLPL += dryK * (l - dryLPL);
  dryLPR += dryK * (r - dryLPR);

  const float wetGain = mixCur * e * (1.0f + 0.35f * sweepCur / std::max(1.0f, geyserSweep));
  const float dryGain = (1.0f - 0.55f * mixCur * e) * (1.0f - 0.3f * holdAmt * e);

  const float toneK = kToneCold + (kToneHot - kToneCold) * tempCur * tempCur;
  wtL += toneK * (lpA + bubble - wtL);
  wtR += toneK * (lpB + bubble - wtR);
  return {wetGain * wtL + dryGain * dryLPL, wetGain * wtR + dryGain * dryLPR};
}

Stereo Soak::process(float l, float r, float e) { return tick(l, r, e); }

void Soak::processBlock(float* l, float* r, const float* e, int n) {
  for (int j = 0; j < n; ++j) {
    const Stereo y = tick(l[j], r[j], e[j]);
    l[j] = y.l;
    r[j] = y.r;
  }
}

}  // namespace k72

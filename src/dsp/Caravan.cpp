// Caravan: gait clock, footfall accents, bell and thud voices, haze taps, the drone and the sway.
#include "src/dsp/Caravan.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/BlendedRun.h"
#include "src/dsp/FastMath.h"

namespace k72 {

namespace {

constexpr int32_t kLine = 4096;

// Bell strength of each of the eight footfalls of a gait bar.
constexpr float kAccent[8] = {1.0f, 0.0f, 0.55f, 0.0f, 0.85f, 0.4f, 0.0f, 0.6f};

float wrap(float phase) { return phase >= 1.0f ? phase - 1.0f : phase; }

}  // namespace

Caravan::Caravan() {
  line.prepare(kLine);
  prepare(48000.0f);
}

void Caravan::prepare(float sampleRate) {
  sr = sampleRate;
  knobCoef = timeConstantCoef(0.06f, sr);
  mirageBase = std::min(480.0f, 0.01f * sr);
  mirageDepth = std::min(110.0f, 0.0023f * sr);
  bellDecay = std::exp(-1.0f / (0.09f * sr));
  bellRampStep = 1.0f / (0.003f * sr);
  bellInc1 = 1148.0f / sr;
  bellInc2 = 1783.0f / sr;
  thudInc = 62.0f / sr;
  thudDecay = std::exp(-1.0f / (0.05f * sr));
  droneAtk = timeConstantCoef(0.12f, sr);
  droneRel = timeConstantCoef(0.6f, sr);
  preK = cornerCoef(350.0f, sr);
  dK1 = cornerCoef(700.0f, sr);
  dK2 = cornerCoef(250.0f, sr);
  reset();
}

void Caravan::reset() {
  lopePhase = 0.0;
  prevHalf = 0;
  footIndex = 0;
  line.clear();
  bellEnv = bellRamp = 0.0f;
  bellP1 = bellP2 = 0.0f;
  tapPending = false;
  thudEnv = thudPhase = 0.0f;
  droneEnv = 0.0f;
  hazeP1 = hazeP2 = 0.0;
  flip = 1.0f;
  preLP = 0.0f;
  signState = -1.0f;
  dLP1 = dLP2 = 0.0f;
  swayCur = sway;
  mirageCur = mirage;
  bellsCur = bells;
  droneCur = drone;
  paceHzCur = 0.35f + 1.15f * pace;
}

void Caravan::footfall() {
  footIndex = (footIndex + 1) & 7;
  thudEnv = 1.0f;
  thudPhase = 0.0f;
  const float accent = kAccent[footIndex];
  if (bellsCur > 0.01f && accent > 0.01f) strikeBell(accent);
}

void Caravan::strikeBell(float strength) {
  if (bellEnv < 0.002f) bellRamp = 0.0f;  // a new attack
  const float r1 = rng.signedDraw();
  bellEnv = std::max(bellEnv, strength * (0.55f + 0.3f * std::fabs(r1)));
  bellHit = 0.97f + 0.05f * rng.signedDraw();  // detunes the next ring
}

// The step that process and processBlock share, inlined into both.
[[gnu::always_inline]] inline Stereo Caravan::tick(float l, float r) {
  l = cleanSample(l);
  r = cleanSample(r);

  swayCur.step(sway, knobCoef);
  mirageCur.step(mirage, knobCoef);
  bellsCur.step(bells, knobCoef);
  droneCur.step(drone, knobCoef);
  paceHzCur.step(0.35f + 1.15f * pace, knobCoef);  // 0.35 to 1.5 Hz

  // Two footfalls per gait cycle, one at each half.
  lopePhase = advancePhase(lopePhase, static_cast<double>(paceHzCur) / static_cast<double>(sr));
  if (lopePhase < 0.5 && prevHalf != 0) {
    prevHalf = 0;
    footfall();
  } else if (lopePhase >= 0.5 && prevHalf != 1) {
    prevHalf = 1;
    footfall();
  }
  if (tapPending) {
    tapPending = false;
    strikeBell(1.0f);
  }

  const float m = 0.5f * (l + r);
  line.write(m);
  hazeP1 = advancePhase(hazeP1, 0.13 / static_cast<double>(sr));
  hazeP2 = advancePhase(hazeP2, 0.21 / static_cast<double>(sr));
  // The four sines of this sample that do not depend on each other, in one go: both haze
  // sweeps, the gait and the level's sway at twice the gait plus 0.8 rad (0.8 / 2π cycles).
  const float lope = static_cast<float>(lopePhase);
  const V4 sines =
      sin2pi4(static_cast<float>(hazeP1), static_cast<float>(hazeP2), lope, wrapUnit(2.0f * lope + 0.12732395f));
  const float wobble = mirageDepth * mirageCur;
  const float a = line.read(std::max(2.0f, mirageBase + wobble * sines[0]));
  const float b = line.read(std::max(2.0f, 2.3f * mirageBase - wobble * sines[1]));

  float bell = 0.0f;
  if (bellEnv > 0.0005f) {
    bellP1 = wrap(bellP1 + bellInc1 * bellHit);
    bellP2 = wrap(bellP2 + bellInc2 * bellHit);
    if (bellRamp < 1.0f) bellRamp = std::min(1.0f, bellRamp + bellRampStep);
    bellEnv *= bellDecay;
    bell = (0.7f * sin2piApprox(bellP1) + 0.4f * sin2piApprox(bellP2)) * bellEnv * bellRamp * bellsCur * 0.16f;
  }

  float thud = 0.0f;
  if (thudEnv > 0.001f) {
    thudPhase = wrap(thudPhase + thudInc);
    thudEnv *= thudDecay;
    thud = sin2piApprox(thudPhase) * thudEnv * thudEnv * swayCur * 0.14f;
  }

  // The drone flips a square at each upward crossing of the low-passed input (with ±0.004 of
  // hysteresis so silence never flips it): an octave below the fundamental.
  const float level = std::fabs(m);
  droneEnv += (level > droneEnv ? droneAtk : droneRel) * (level - droneEnv);
  preLP += preK * (m - preLP);
  if (signState < 0.0f && preLP > 0.004f) {
    signState = 1.0f;
    flip = -flip;
  } else if (signState > 0.0f && preLP < -0.004f) {
    signState = -1.0f;
  }
  dLP1 += dK1 * (std::min(2.2f * droneEnv, 0.5f) * flip - dLP1);
  dLP2 += dK2 * (dLP1 - dLP2);
  const float droneOut = 0.55f * droneCur * dLP2;

  // The pan leans on the gait, bent by 0.42 rad (0.42 / 2π cycles) of its own sine.
  const float pan = 0.8f * swayCur * sin2piApprox(wrapUnit(lope + 0.066845076f * sines[2]));
  const float amp = 1.0f - 0.12f * swayCur * (0.5f + 0.5f * sines[3]);
  const float gL = 1.41421f * amp * std::sqrt(0.5f * (1.0f - pan));
  const float gR = 1.41421f * amp * std::sqrt(0.5f * (1.0f + pan));

  const float haze = 0.5f * mirageCur * (0.6f * a + 0.45f * b);
  const float dryG = 1.0f - 0.34f * mirageCur;
  const float extra = thud + bell + droneOut;
  return {gL * (dryG * l + haze) + extra, gR * (dryG * r + haze) + extra};
}

Stereo Caravan::process(float l, float r) { return tick(l, r); }

void Caravan::processBlock(float* l, float* r, const float* e, int n) {
  blendedRun(l, r, e, n, [this](float x, float y) { return tick(x, y); });
}

}  // namespace k72

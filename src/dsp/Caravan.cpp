// Caravan: gait clock, footfall accents, bell and thud voices, haze taps, the drone and the sway.
#include "src/dsp/Caravan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "src/dsp/BlendedRun.h"
#include "src/dsp/FastMath.h"
#include "src/dsp/Simd.h"

namespace k72 {

namespace {

constexpr int32_t kLine = 4096;

// Bell strength of each of the eight footfalls of a gait bar.
constexpr float kAccent[8] = {1.0f, 0.0f, 0.55f, 0.0f, 0.85f, 0.4f, 0.0f, 0.6f};

float wrap(float phase) { return phase >= 1.0f ? phase - 1.0f : phase; }

// Lane-wise forms of the scalar steps, each lane giving the scalar's bits.

// wrapUnit (FastMath.h).
V4 wrapUnit4(V4 u) {
  const V4 w = u - __builtin_convertvector(__builtin_convertvector(u, I4), V4);
  return w < 0.0f ? w + 1.0f : w;
}

// std::max(2.0f, d).
V4 atLeast2(V4 d) { return d > 2.0f ? d : splat4(2.0f); }

// What the frame-by-frame pass leaves for the four-frames-at-a-time pass; lanes past the chunk's
// length in its last group of four are zero.
struct Frames {
  alignas(16) float cl[kMaxChunk], cr[kMaxChunk], mid[kMaxChunk];  // the cleaned input and its mid
  alignas(16) float sway[kMaxChunk], mirage[kMaxChunk], drone[kMaxChunk];
  alignas(16) float lope[kMaxChunk], haze1[kMaxChunk], haze2[kMaxChunk];
  alignas(16) float hazeA[kMaxChunk], hazeB[kMaxChunk];  // the two haze taps' reads
  // A voice that is not sounding leaves its envelope at zero.
  alignas(16) float bellP1[kMaxChunk], bellP2[kMaxChunk], bellEnv[kMaxChunk], bellRamp[kMaxChunk], bells[kMaxChunk];
  alignas(16) float thudPhase[kMaxChunk], thudEnv[kMaxChunk];
};

// The gait's sines, the voices, the sway's gains and the mix for m frames. Nothing here feeds a
// state or a read position, so the AVX2 build's contracted multiply-adds move only the last bits of
// this chunk's gains.
K72_AVX2_CLONES
void mixChunk(const Frames& f, float* outL, float* outR, int m) {
  for (int k = 0; k < m; k += 4) {
    // The gait and the level's sway at twice the gait plus 0.8 rad (0.8 / 2π cycles).
    const V4 lope = load4(f.lope + k);
    const V4 sLope = sin2piApprox(lope);
    const V4 sLevel = sin2piApprox(wrapUnit4(2.0f * lope + 0.12732395f));
    const V4 mir = load4(f.mirage + k);
    const V4 a = load4(f.hazeA + k), b = load4(f.hazeB + k);

    // The bell and the thud, where they sound (most of the time at least one is silent).
    const V4 sway = load4(f.sway + k);
    const V4 bellEnv = load4(f.bellEnv + k);
    V4 bell{};
    if (anyLane(bellEnv > 0.0f)) {
      const V4 ring = (0.7f * sin2piApprox(load4(f.bellP1 + k)) + 0.4f * sin2piApprox(load4(f.bellP2 + k))) * bellEnv *
                      load4(f.bellRamp + k) * load4(f.bells + k) * 0.16f;
      bell = bellEnv > 0.0f ? ring : V4{};
    }
    const V4 thudEnv = load4(f.thudEnv + k);
    V4 thud{};
    if (anyLane(thudEnv > 0.0f)) {
      const V4 knock = sin2piApprox(load4(f.thudPhase + k)) * thudEnv * thudEnv * sway * 0.14f;
      thud = thudEnv > 0.0f ? knock : V4{};
    }

    // The pan leans on the gait, bent by 0.42 rad (0.42 / 2π cycles) of its own sine.
    const V4 pan = 0.8f * sway * sin2piApprox(wrapUnit4(lope + 0.066845076f * sLope));
    const V4 amp = 1.0f - 0.12f * sway * (0.5f + 0.5f * sLevel);
    const V4 gL = 1.41421f * amp * sqrt4(0.5f * (1.0f - pan));
    const V4 gR = 1.41421f * amp * sqrt4(0.5f * (1.0f + pan));

    const V4 haze = 0.5f * mir * (0.6f * a + 0.45f * b);
    const V4 dryG = 1.0f - 0.34f * mir;
    const V4 extra = thud + bell + load4(f.drone + k);
    store4(outL + k, gL * (dryG * load4(f.cl + k) + haze) + extra);
    store4(outR + k, gR * (dryG * load4(f.cr + k) + haze) + extra);
  }
}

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

// A chunk in two passes. The first walks the frames in order through everything that carries from
// one frame to the next (the knob glides, the gait and its footfalls, the bell and thud voices, the
// drone); the second (mixChunk) works four frames at a time on what does not (sines, haze reads,
// the sway's gains, the mix). The haze line is written for the whole chunk first: every tap reaches at least
// two samples back, so frame k reads only frames before it, wherever the chunk's writes end.
void Caravan::render(const float* inL, const float* inR, float* outL, float* outR, int m) {
  Frames f;
  for (int k = 0; k < kMaxChunk; k += 4) {
    const V4 x = cleanSample4(load4(inL + k)), y = cleanSample4(load4(inR + k));
    store4(f.cl + k, x);
    store4(f.cr + k, y);
    store4(f.mid + k, 0.5f * (x + y));
  }

  const float kc = knobCoef;
  const float swayT = sway, mirageT = mirage, bellsT = bells, droneT = drone, paceT = 0.35f + 1.15f * pace;
  float swayV = swayCur, mirageV = mirageCur, bellsV = bellsCur, droneV = droneCur, paceV = paceHzCur;
  const double srD = static_cast<double>(sr);
  // Glides that have stopped (a step would leave each where it is) stay put for the whole chunk:
  // then neither they nor the gait's step are worked out frame by frame.
  const bool settled = swayV + kc * (swayT - swayV) == swayV && mirageV + kc * (mirageT - mirageV) == mirageV &&
                       bellsV + kc * (bellsT - bellsV) == bellsV && droneV + kc * (droneT - droneV) == droneV &&
                       paceV + kc * (paceT - paceV) == paceV;
  double lopeInc = static_cast<double>(paceV) / srD;
  const double hazeInc1 = 0.13 / srD, hazeInc2 = 0.21 / srD;
  double lope = lopePhase, h1 = hazeP1, h2 = hazeP2;
  int32_t half = prevHalf;
  bool tap = tapPending;
  float bEnv = bellEnv, bRamp = bellRamp, bP1 = bellP1, bP2 = bellP2, bHit = bellHit;
  float tEnv = thudEnv, tPhase = thudPhase;
  float dEnv = droneEnv, pre = preLP, sign = signState, fl = flip, d1 = dLP1, d2 = dLP2;
  // The loop twice over, with and without the glides, so a settled chunk keeps none of them live.
  const auto walk = [&](auto gliding) {
    for (int k = 0; k < m; ++k) {
      if constexpr (decltype(gliding)::value) {
        swayV += kc * (swayT - swayV);
        mirageV += kc * (mirageT - mirageV);
        bellsV += kc * (bellsT - bellsV);
        droneV += kc * (droneT - droneV);
        paceV += kc * (paceT - paceV);  // 0.35 to 1.5 Hz
        lopeInc = static_cast<double>(paceV) / srD;
      }

      // Two footfalls per gait cycle, one at each half. A footfall or a tap works on the members:
      // they are brought up to date around it (a few times a second).
      lope = advancePhase(lope, lopeInc);
      const int32_t nowHalf = lope < 0.5 ? 0 : 1;
      if (nowHalf != half || tap) {
        bellsCur = bellsV;
        bellEnv = bEnv;
        bellRamp = bRamp;
        thudEnv = tEnv;
        thudPhase = tPhase;
        if (nowHalf != half) {
          half = nowHalf;
          footfall();
        }
        if (tap) {
          tap = false;
          strikeBell(1.0f);
        }
        bEnv = bellEnv;
        bRamp = bellRamp;
        bHit = bellHit;
        tEnv = thudEnv;
        tPhase = thudPhase;
      }

      h1 = advancePhase(h1, hazeInc1);
      h2 = advancePhase(h2, hazeInc2);
      f.lope[k] = static_cast<float>(lope);
      f.haze1[k] = static_cast<float>(h1);
      f.haze2[k] = static_cast<float>(h2);
      f.sway[k] = swayV;
      f.mirage[k] = mirageV;

      float ring = 0.0f;  // the bell's envelope where it sounds, else zero
      if (bEnv > 0.0005f) {
        bP1 = wrap(bP1 + bellInc1 * bHit);
        bP2 = wrap(bP2 + bellInc2 * bHit);
        if (bRamp < 1.0f) bRamp = std::min(1.0f, bRamp + bellRampStep);
        bEnv *= bellDecay;
        ring = bEnv;
      }
      f.bellP1[k] = bP1;
      f.bellP2[k] = bP2;
      f.bellEnv[k] = ring;
      f.bellRamp[k] = bRamp;
      f.bells[k] = bellsV;
      float knock = 0.0f;  // the same for the thud
      if (tEnv > 0.001f) {
        tPhase = wrap(tPhase + thudInc);
        tEnv *= thudDecay;
        knock = tEnv;
      }
      f.thudPhase[k] = tPhase;
      f.thudEnv[k] = knock;

      // The drone flips a square at each upward crossing of the low-passed input (with ±0.004 of
      // hysteresis so silence never flips it): an octave below the fundamental.
      const float x = f.mid[k];
      const float level = std::fabs(x);
      dEnv += (level > dEnv ? droneAtk : droneRel) * (level - dEnv);
      pre += preK * (x - pre);
      if (sign < 0.0f && pre > 0.004f) {
        sign = 1.0f;
        fl = -fl;
      } else if (sign > 0.0f && pre < -0.004f) {
        sign = -1.0f;
      }
      d1 += dK1 * (std::min(2.2f * dEnv, 0.5f) * fl - d1);
      d2 += dK2 * (d1 - d2);
      f.drone[k] = 0.55f * droneV * d2;
    }
  };
  if (settled)
    walk(std::false_type{});
  else
    walk(std::true_type{});
  // The lanes of the last group of four past m: silent, and never stored.
  for (int k = m; k < ((m + 3) & ~3); ++k) {
    f.lope[k] = f.haze1[k] = f.haze2[k] = f.sway[k] = f.mirage[k] = f.drone[k] = 0.0f;
    f.bellP1[k] = f.bellP2[k] = f.bellEnv[k] = f.bellRamp[k] = f.bells[k] = f.thudPhase[k] = f.thudEnv[k] = 0.0f;
  }
  swayCur = swayV;
  mirageCur = mirageV;
  bellsCur = bellsV;
  droneCur = droneV;
  paceHzCur = paceV;
  lopePhase = lope;
  hazeP1 = h1;
  hazeP2 = h2;
  prevHalf = half;
  tapPending = tap;
  bellEnv = bEnv;
  bellRamp = bRamp;
  bellP1 = bP1;
  bellP2 = bP2;
  thudEnv = tEnv;
  thudPhase = tPhase;
  droneEnv = dEnv;
  preLP = pre;
  signState = sign;
  flip = fl;
  dLP1 = d1;
  dLP2 = d2;

  // The haze taps, four frames at a time (FracDelayLine::offset and readFrom lane by lane); frame k
  // reads with the write position just past its own write. Worked out here, in the baseline build,
  // so the read positions are the frame step's to the last bit.
  const int32_t w0 = line.writePos;
  line.writeBlock(f.mid, m);
  const float* buf = line.buffer.data();
  const int32_t mask = line.mask;
  const float maxD = static_cast<float>(mask - 1);
  for (int k = 0; k < m; k += 4) {
    const V4 wobble = mirageDepth * load4(f.mirage + k);
    const V4 da = atMost(atLeast2(mirageBase + wobble * sin2piApprox(load4(f.haze1 + k))), maxD);
    const V4 db = atMost(atLeast2(2.3f * mirageBase - wobble * sin2piApprox(load4(f.haze2 + k))), maxD);
    const I4 wa = __builtin_convertvector(da, I4), wb = __builtin_convertvector(db, I4);
    const V4 ta = 1.0f - (da - __builtin_convertvector(wa, V4));
    const V4 tb = 1.0f - (db - __builtin_convertvector(wb, V4));
    store4(f.hazeA + k, lerpReads(buf, mask, w0 + k, wa, ta));
    store4(f.hazeB + k, lerpReads(buf, mask, w0 + k, wb, tb));
  }
  mixChunk(f, outL, outR, m);
}

Stereo Caravan::process(float l, float r) {
  alignas(16) float xl[kMaxChunk] = {l}, xr[kMaxChunk] = {r}, yl[kMaxChunk], yr[kMaxChunk];
  render(xl, xr, yl, yr, 1);
  return {yl[0], yr[0]};
}

void Caravan::processBlock(float* l, float* r, const float* e, int n) {
  for (int base = 0; base < n; base += kMaxChunk) {
    const int len = std::min(kMaxChunk, n - base);
    float* cl = l + base;
    float* cr = r + base;
    const float* ce = e + base;
    alignas(16) float yl[kMaxChunk], yr[kMaxChunk];
    if (len == kMaxChunk && allAboveSilent(ce)) {
      // The usual chunk: every frame sounds, in place.
      render(cl, cr, yl, yr, len);
      blendFrames(cl, cr, yl, yr, ce, len);
      continue;
    }
    // The frames above the silent amount, gathered; a silent frame holds every state still.
    int at[kMaxChunk];
    alignas(16) float xl[kMaxChunk] = {}, xr[kMaxChunk] = {};
    int m = 0;
    for (int j = 0; j < len; ++j) {
      at[m] = j;
      xl[m] = cl[j];
      xr[m] = cr[j];
      m += ce[j] > kSilentEngage ? 1 : 0;
    }
    if (m == 0) continue;
    render(xl, xr, yl, yr, m);
    for (int k = 0; k < m; ++k) blendInto(cl[at[k]], cr[at[k]], yl[k], yr[k], ce[at[k]]);
  }
}

}  // namespace k72

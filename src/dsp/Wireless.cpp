// Wireless: station wander, glow drive, the dial's state-variable band-pass, noise and the speaker.
#include "src/dsp/Wireless.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "src/dsp/BlendedRun.h"

namespace k72 {

namespace {

constexpr float kLog2Of18 = 4.169925f;  // the dial spans 220 Hz · 18^dial

// Float and four-lane forms of the few operations the dial's tuning needs, so that one template
// serves process and the block path with the same bits.
inline int32_t truncInt(float x) { return static_cast<int32_t>(x); }
inline float toFloat(int32_t i) { return static_cast<float>(i); }
inline float timesPowerOfTwo(float x, int32_t k) {
  return x * std::bit_cast<float>(static_cast<uint32_t>(k + 127) << 23);
}
inline I4 truncInt(V4 x) { return __builtin_convertvector(x, I4); }
inline V4 toFloat(I4 i) { return __builtin_convertvector(i, V4); }
inline V4 timesPowerOfTwo(V4 x, I4 k) { return x * reinterpret_cast<V4>((k + 127) << 23); }
inline float lowest(float a, float b) { return b < a ? b : a; }  // std::min(a, b)
inline V4 lowest(V4 a, V4 b) { return b < a ? b : a; }

// 2^x within a float ulp or two of std::exp2 for x up to ±30; beyond that (and for a NaN) the
// nearer end, where the dial's corner is clamped anyway: the exponent from the nearest integer and
// 2^f = e^(f ln 2) for f in [-0.5, 0.5] from its series to the 7th power (5e-9 relative).
template <typename T>
inline T exp2Dial(T x) {
  x = x < 30.0f ? x : T{} + 30.0f;
  x = x > -30.0f ? x : T{} - 30.0f;
  const auto k = truncInt(x + 64.5f) - 64;  // the nearest integer: x + 64.5 is positive
  const T f = x - toFloat(k);
  const T p = ((((((1.5252733804059841e-5f * f + 1.5403530393381609e-4f) * f + 1.3333558146428443e-3f) * f +
                  9.6181291076284772e-3f) *
                     f +
                 5.5504108664821580e-2f) *
                    f +
                0.24022650695910071f) *
                   f +
               0.69314718055994531f) *
                  f +
              1.0f;
  return timesPowerOfTwo(p, k);
}

// sin x for x in [0, 0.51] (the dial's corner up to 0.16·sr), within a float ulp or two of
// std::sin: the odd series to the 9th power (truncation below 2e-11).
template <typename T>
inline T sinSmall(T x) {
  const T x2 = x * x;
  return x * ((((2.7557319223985893e-6f * x2 - 1.9841269841269841e-4f) * x2 + 8.3333333333333333e-3f) * x2 -
               0.16666666666666667f) *
                  x2 +
              1.0f);
}

// Wireless::dialCoef for floats and lanes.
template <typename T>
inline T tuning(T octaves, float sr) {
  const T fc = 220.0f * exp2Dial(octaves);
  return 2.0f * sinSmall(0.5f * kTwoPi * lowest(T{} + 0.16f * sr, fc) / sr);
}

}  // namespace

Wireless::Wireless() { prepare(48000.0f); }

float Wireless::dialCoef(float octaves, float sampleRate) { return tuning(octaves, sampleRate); }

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

  // 220 Hz to 3960 Hz on the dial.
  const float f = tuning(kLog2Of18 * dialCur + walkCur, sr);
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

// The block form does tick's arithmetic in stages: the knobs, the station's wander and the noise
// (none of which hear the input) sample by sample, the dial's coefficient, the glow and the mix four
// frames at a time, and the filters sample by sample again. Every value is computed as in tick, and
// the random draws come in the same order, so the two agree bit for bit.
K72_AVX2_NO_FMA_CLONES
void Wireless::runFrames(const float* xl, const float* xr, float* yl, float* yr, int m) {
  constexpr int N = kMaxChunk;
  const int m4 = (m + 3) & ~3;
  // Lanes from m to m4 are padding: zeroed, computed on and never used.
  alignas(16) float octaves[N], glowA[N], mixA[N], fadeA[N], noiseA[N];
  for (float* a : {octaves, glowA, mixA, fadeA, noiseA}) store4(a + m4 - 4, V4{});
  {
    float dialC = dialCur, driftC = driftCur, hissC = hissCur, glowC = glowCur, mixC = mixCur;
    float walkC = walkCur, fadeC = fadeCur, walkT = walkTarget, fadeT = fadeTarget, lp = hissLP, pe = popEnv;
    const float k = knobCoef, wk = walkCoef, hk = hissK, decay = popDecay;
    const float dialT = dial, driftT = drift, hissT = hiss, glowT = glow, mixT = mix;
    const int32_t walkEvery = saturatingInt(0.25f * sr);
    int32_t in = walkIn;
    XorShift32 noise = rng;
    // Settled knobs (the usual case) are left out of the loop.
    const bool knobsStill = settled(dialC, dialT, k) && settled(driftC, driftT, k) && settled(hissC, hissT, k) &&
                            settled(glowC, glowT, k) && settled(mixC, mixT, k);
    for (int j = 0; j < m; ++j) {
      if (!knobsStill) {
        dialC += k * (dialT - dialC);
        driftC += k * (driftT - driftC);
        hissC += k * (hissT - hissC);
        glowC += k * (glowT - glowC);
        mixC += k * (mixT - mixC);
      }
      if (--in <= 0) {
        in = walkEvery;
        walkT = 0.45f * driftC * noise.signedDraw();
        fadeT = driftC * (0.5f + 0.5f * noise.signedDraw());
      }
      walkC += wk * (walkT - walkC);
      fadeC += wk * (fadeT - fadeC);
      lp += hk * (noise.signedDraw() - lp);
      float pop = pe;
      if (noise.signedDraw() > 0.99995f - 0.0004f * hissC) pop = 0.6f + 0.4f * std::fabs(noise.signedDraw());
      pe = pop * decay;
      noiseA[j] = (0.22f * noise.signedDraw() * pe + 0.035f * lp) * hissC;
      octaves[j] = kLog2Of18 * dialC + walkC;
      glowA[j] = glowC;
      mixA[j] = mixC;
      fadeA[j] = fadeC;
    }
    dialCur = dialC;
    driftCur = driftC;
    hissCur = hissC;
    glowCur = glowC;
    mixCur = mixC;
    walkCur = walkC;
    fadeCur = fadeC;
    walkTarget = walkT;
    fadeTarget = fadeT;
    hissLP = lp;
    popEnv = pe;
    walkIn = in;
    rng = noise;
  }

  // The dial's coefficient, the clean input, the glow and the fade's level.
  alignas(16) float coef[N], mono[N], glowed[N], fadeGain[N], cl[N], cr[N];
  {
    const V4 bound = splat4(kInputBound), big = splat4(std::numeric_limits<float>::max());
    // cleanSample lane by lane: non-finite gives 0, the rest is limited to the input bound.
    const auto clean = [&](V4 x) {
      const V4 c = x < -bound ? -bound : (x > bound ? bound : x);
      return vabs(x) <= big ? c : V4{};
    };
    const V4 one = splat4(1.0f);
    for (int j = 0; j < m4; j += 4) {
      store4(coef + j, tuning(load4(octaves + j), sr));
      const V4 l = clean(load4(xl + j)), r = clean(load4(xr + j));
      store4(cl + j, l);
      store4(cr + j, r);
      const V4 x = splat4(0.5f) * (l + r);
      store4(mono + j, x);
      const V4 g = load4(glowA + j);
      store4(glowed + j, (one - splat4(0.25f) * g) * tanhApprox((one + splat4(5.0f) * g) * x));
      store4(fadeGain + j, one - splat4(0.55f) * load4(fadeA + j));
    }
  }

  // The level follower, the station's band-pass and the speaker.
  alignas(16) float wet[N];
  store4(wet + m4 - 4, V4{});
  {
    float en = env, low = svfLow, band = svfBand, sLP = spkLP, sHP = spkHP;
    const float atk = envAtk, rel = envRel, q = svfQ, sk = spkK, hpk = spkHPK;
    for (int j = 0; j < m; ++j) {
      const float level = std::fabs(mono[j]);
      en += (level > en ? atk : rel) * (level - en);
      const float f = coef[j];
      low += f * band;
      const float high = glowed[j] - low - q * band;
      band += f * high;
      const float station = 1.6f * band * fadeGain[j];
      const float duck = 0.2f + 0.8f * std::max(0.0f, 1.0f - 9.0f * en);
      sLP += sk * (station + noiseA[j] * duck - sLP);
      sHP += hpk * (sLP - sHP);
      wet[j] = sLP - sHP;
    }
    env = en;
    svfLow = low;
    svfBand = band;
    spkLP = sLP;
    spkHP = sHP;
  }

  const V4 one = splat4(1.0f);
  for (int j = 0; j < m4; j += 4) {
    const V4 mixV = load4(mixA + j), y = load4(wet + j);
    const V4 dry = sqrt4(one - splat4(0.75f) * mixV * mixV);
    store4(yl + j, dry * load4(cl + j) + mixV * y);
    store4(yr + j, dry * load4(cr + j) + mixV * y);
  }
}

void Wireless::processBlock(float* l, float* r, const float* e, int n) {
  blendedChunks(l, r, e, n, [this](const float* xl, const float* xr, float* yl, float* yr, int m) {
    runFrames(xl, xr, yl, yr, m);
  });
}

}  // namespace k72

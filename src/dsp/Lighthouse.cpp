// Lighthouse: lamp rotation, the Doppler tap, fog echoes and the horn's envelope and tone.
#include "src/dsp/Lighthouse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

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
  fogInc1 = 0.11 / static_cast<double>(sr);
  fogInc2 = 0.17 / static_cast<double>(sr);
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

// One sample of the horn: it blows while its count runs and releases from the last counted sample
// on; silent (its state held) once rung out.
[[gnu::always_inline]] inline float Lighthouse::hornStep() {
  float target = 0.0f, coef = hornRel;
  if (hornOn > 0) {
    if (hornOn != 1) {
      target = 1.0f;
      coef = hornAtk;
    }
    --hornOn;
  } else if (!(hornEnv > 0.0005f)) {
    return 0.0f;
  }
  hornP1 = wrap(hornP1 + hornInc1);
  hornP2 = wrap(hornP2 + hornInc2);
  hornEnv += coef * (target - hornEnv);
  hornLP += hornK * (0.7f * sin2piApprox(hornP1) + 0.45f * sin2piApprox(hornP2) - hornLP);
  return 0.24f * hornEnv * hornLP;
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
  fogP1 = advancePhase(fogP1, fogInc1);
  fogP2 = advancePhase(fogP2, fogInc2);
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

  const float horn = hornStep();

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

// The block form does tick's arithmetic in stages: the knobs, the lamp's speed and the phases run
// sample by sample (they carry from one to the next), the sines, tap distances and the output mix
// four frames at a time, and the delay lines, the fog filter and the horn sample by sample again.
// Every value is computed as in tick, so the two agree bit for bit.
K72_AVX2_NO_FMA_CLONES
void Lighthouse::runFrames(const float* xl, const float* xr, float* yl, float* yr, int m) {
  constexpr int N = kMaxChunk;
  const int m4 = (m + 3) & ~3;
  // Lanes from m to m4 are padding: zeroed, computed on and never used.
  alignas(16) float ph[4][N], lensA[N], fogA[N], mixA[N], tap[N], fogOut[N], horn[N];
  for (float* a : {ph[0], ph[1], ph[2], ph[3], lensA, fogA, mixA, tap, fogOut}) store4(a + m4 - 4, V4{});
  for (int j = 0; j < N; j += 4) store4(horn + j, V4{});
  {
    float lensC = lensCur, fogC = fogCur, mixC = mixCur, rotHz = rotHzCur;
    const float lensT = lens, fogT = fog, mixT = mix, k = knobCoef, mass = massCoef;
    const float rotT = 0.125f + 7.9f * beam * beam;
    const double rate = static_cast<double>(sr), inc1 = fogInc1, inc2 = fogInc2;
    double rp = rotPhase, p1 = fogP1, p2 = fogP2;
    // Settled glides (the usual case) are left out of the loop.
    const bool knobsStill = settled(lensC, lensT, k) && settled(fogC, fogT, k) && settled(mixC, mixT, k);
    const bool lampSteady = settled(rotHz, rotT, mass);
    const double steadyStep = static_cast<double>(rotHz) / rate;
    for (int j = 0; j < m; ++j) {
      if (!knobsStill) {
        lensC += k * (lensT - lensC);
        fogC += k * (fogT - fogC);
        mixC += k * (mixT - mixC);
      }
      double step = steadyStep;
      if (!lampSteady) {
        rotHz += mass * (rotT - rotHz);
        step = static_cast<double>(rotHz) / rate;
      }
      rp = advancePhase(rp, step);
      p1 = advancePhase(p1, inc1);
      p2 = advancePhase(p2, inc2);
      ph[0][j] = static_cast<float>(rp);
      ph[1][j] = static_cast<float>(rp + 0.25);
      ph[2][j] = static_cast<float>(p1);
      ph[3][j] = static_cast<float>(p2);
      lensA[j] = lensC;
      fogA[j] = fogC;
      mixA[j] = mixC;
    }
    lensCur = lensC;
    fogCur = fogC;
    mixCur = mixC;
    rotHzCur = rotHz;
    rotPhase = rp;
    fogP1 = p1;
    fogP2 = p2;
  }

  // Sines, the three taps' read offsets and the mono sum. A tap's distance is std::max(2, d) (a NaN
  // distance reads as 2), then split as FracDelayLine::offset splits it: clamped to the line,
  // whole samples + 1 behind the write position and the weight of the nearer sample.
  alignas(16) float sinT[N], cosT[N], mono[N], cl[N], cr[N], near[3][N];
  alignas(16) int32_t back[3][N];
  {
    const V4 two = splat4(2.0f), base = splat4(dopBase), depth = splat4(dopDepth);
    const V4 aMid = splat4(0.041f * sr), aSwing = splat4(0.006f * sr);
    const V4 bMid = splat4(0.067f * sr), bSwing = splat4(0.009f * sr);
    const V4 bound = splat4(kInputBound), big = splat4(std::numeric_limits<float>::max());
    const V4 dopMax = splat4(static_cast<float>(line.mask - 1)), fogMax = splat4(static_cast<float>(fogLine.mask - 1));
    const auto split = [two](V4 d, V4 maxD, float* t, int32_t* b) {
      d = two < d ? d : two;
      d = d > maxD ? maxD : d;
      const I4 whole = __builtin_convertvector(d, I4);
      const I4 behind = whole + 1;
      std::memcpy(b, &behind, sizeof behind);
      store4(t, splat4(1.0f) - (d - __builtin_convertvector(whole, V4)));
    };
    // cleanSample lane by lane: non-finite gives 0, the rest is limited to the input bound.
    const auto clean = [&](V4 x) {
      const V4 c = x < -bound ? -bound : (x > bound ? bound : x);
      return vabs(x) <= big ? c : V4{};
    };
    for (int j = 0; j < m4; j += 4) {
      const V4 s = sin2piApprox(load4(ph[0] + j));
      store4(sinT + j, s);
      store4(cosT + j, sin2piApprox(load4(ph[1] + j)));
      split(base + depth * load4(lensA + j) * s, dopMax, near[0] + j, back[0] + j);
      split(aMid + aSwing * sin2piApprox(load4(ph[2] + j)), fogMax, near[1] + j, back[1] + j);
      split(bMid - bSwing * sin2piApprox(load4(ph[3] + j)), fogMax, near[2] + j, back[2] + j);
      const V4 l = clean(load4(xl + j)), r = clean(load4(xr + j));
      store4(cl + j, l);
      store4(cr + j, r);
      store4(mono + j, splat4(0.5f) * (l + r));
    }
  }

  // The Doppler tap and the fog, sample by sample through the lines (FracDelayLine::write and
  // readFrom, with the buffers and positions in locals).
  {
    float lp = fogLP;
    const float k = fogK;
    float* dop = line.buffer.data();
    float* fogBuf = fogLine.buffer.data();
    const int32_t dopMask = line.mask, fogMask = fogLine.mask;
    int32_t dw = line.writePos, fw = fogLine.writePos;
    const auto read = [](const float* buf, int32_t mask, int32_t w, int32_t b, float t) {
      const int32_t i = w - b;
      return (1.0f - t) * buf[i & mask] + t * buf[(i + 1) & mask];
    };
    for (int j = 0; j < m; ++j) {
      dop[dw] = mono[j];
      dw = (dw + 1) & dopMask;
      tap[j] = read(dop, dopMask, dw, back[0][j], near[0][j]);
      fogBuf[fw] = mono[j];
      fw = (fw + 1) & fogMask;
      const float a = read(fogBuf, fogMask, fw, back[1][j], near[1][j]);
      const float b = read(fogBuf, fogMask, fw, back[2][j], near[2][j]);
      lp += k * (0.6f * a + 0.5f * b - lp);
      fogOut[j] = lp;
    }
    line.writePos = dw;
    fogLine.writePos = fw;
    fogLP = lp;
  }

  // The horn, only while it blows or rings out.
  if (hornOn > 0 || hornEnv > 0.0005f) {
    for (int j = 0; j < m; ++j) horn[j] = hornStep();
  }

  // The lamp's level and pan, and the mix.
  const V4 one = splat4(1.0f), half = splat4(0.5f);
  for (int j = 0; j < m4; j += 4) {
    const V4 lensV = load4(lensA + j), mixV = load4(mixA + j), s = load4(sinT + j);
    const V4 face = half + half * load4(cosT + j);
    const V4 flash = face * face * face * face;
    const V4 t = load4(tap + j) * (one - splat4(0.85f) * lensV * (one - flash));
    const V4 pan = splat4(0.7f) * lensV * s;
    const V4 dry = sqrt4(one - splat4(0.75f) * mixV * mixV);
    const V4 fogWet = load4(fogA + j) * load4(fogOut + j);
    const V4 gl = splat4(1.41421f) * sqrt4(half * (one - pan));
    const V4 gr = splat4(1.41421f) * sqrt4(half * (one + pan));
    const V4 h = load4(horn + j);
    store4(yl + j, (gl * t + fogWet) * mixV + dry * load4(cl + j) + h);
    store4(yr + j, (gr * t + fogWet) * mixV + dry * load4(cr + j) + h);
  }
}

void Lighthouse::processBlock(float* l, float* r, const float* e, int n) {
  blendedChunks(l, r, e, n, [this](const float* xl, const float* xr, float* yl, float* yr, int m) {
    runFrames(xl, xr, yl, yr, m);
  });
}

}  // namespace k72

// Delay sizing, reset, time/feedback conversion and the block path.
#include "src/dsp/Delay.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/Simd.h"
#include "src/rig/KnobTaper.h"

namespace k72 {

namespace {

constexpr int32_t kMinLine = 262144;

int32_t lineFor(float sr) {
  // 2 s on the longer right line plus the 2 ms sweep and the interpolation margin.
  const int32_t need = saturatingInt(2.0f * 1.033f * sr + 0.002f * sr) + 8;
  return need > kMinLine ? need : kMinLine;
}

float atLeast2(float d) { return d > 2.0f ? d : 2.0f; }
V4 atLeast2(V4 d) { return d > 2.0f ? d : splat4(2.0f); }

// FracDelayLine::offset for four read distances of at least 2.
struct Taps {
  I4 whole;  // whole samples
  V4 t;      // weight of the nearer sample
};

Taps taps(V4 d, float maxD) {
  const V4 c = d > maxD ? splat4(maxD) : d;
  const I4 whole = __builtin_convertvector(c, I4);
  return {whole, 1.0f - (c - __builtin_convertvector(whole, V4))};
}

}  // namespace

Delay::Delay() {
  lineL.prepare(kMinLine);
  lineR.prepare(kMinLine);
}

void Delay::prepare(float sampleRate) {
  sr = sampleRate;
  const int32_t need = lineFor(sr);
  if (lineL.capacity() < need) {
    lineL.prepare(need);
    lineR.prepare(need);
  }
  target = 0.5f * sr;
  current = target;
  xfInc = 1.0f / (0.04f * sr);
  slewCoef = timeConstantCoef(0.1f, sr);
  Biquad d;
  d.setHighPass(150.0f, 0.7f, sr);
  dampHP.set(d);
  lfoInc = 0.35 / static_cast<double>(sr);
  reset();
}

void Delay::reset() {
  lineL.clear();
  lineR.clear();
  dampLP.reset();
  dampHP.reset();
  lfoPhase = 0.0;
  xfPos = 1.0f;
}

void Delay::configure(float timeMs, float feedbackKnob, float mixKnob, float modKnob) {
  const float n = sr * (clampf(timeMs, static_cast<float>(kDelayMinMs), static_cast<float>(kDelayMaxMs)) * 0.001f);
  if (std::fabs(n - target) > 0.5f) {
    if (std::fabs(static_cast<double>(n) - current) > 0.08 * static_cast<double>(sr) && xfPos >= 1.0f) {
      xfFrom = static_cast<float>(current);
      xfPos = 0.0f;
      current = n;
    }
    target = n;
  }
  feedback = 1.05f * feedbackKnob;
  mix = mixKnob;
  modDepth = modKnob * 0.002f * sr;
  Biquad d;
  d.setLowPass(6000.0f + 6000.0f * (1.0f - feedbackKnob), 0.7f, sr);
  dampLP.set(d);
}

Stereo Delay::process(float l, float r, float e) {
  float bl[kMaxChunk] = {l}, br[kMaxChunk] = {r}, be[kMaxChunk] = {e};
  processBlock(bl, br, be, 1);
  return {bl[0], br[0]};
}

void Delay::processBlock(float* l, float* r, const float* e, int n) {
  // Reads of the whole chunk come before its writes, which needs every read to reach further
  // back than the chunk (the 20 ms minimum always does at sane rates; the glide stays between
  // the current and the target time).
  const double nearest = std::min(current, static_cast<double>(target)) - static_cast<double>(modDepth);
  const bool fading = xfPos < 1.0f;
  if (n > 1 && (nearest < n + 1.0 || (fading && xfFrom - modDepth < static_cast<float>(n) + 1.0f))) {
    for (int j = 0; j < n; ++j) {
      const Stereo y = process(l[j], r[j], e[j]);
      l[j] = y.l;
      r[j] = y.r;
    }
    return;
  }
  // Frame by frame, what carries over: the glide (held while a crossfade runs), the sweep's phase
  // and the crossfade's position (1 where none runs).
  alignas(16) float now[kMaxChunk] = {}, phase[kMaxChunk] = {}, fade[kMaxChunk];
  {
    double cur = current, ph = lfoPhase;
    const double goal = static_cast<double>(target), k = static_cast<double>(slewCoef);
    float xf = xfPos;
    if (xf >= 1.0f && cur + k * (goal - cur) == cur) {
      // No crossfade, and the glide has arrived (a step would leave it where it is).
      const float at = static_cast<float>(cur);
      for (int j = 0; j < n; ++j) {
        now[j] = at;
        ph = advancePhase(ph, lfoInc);
        phase[j] = static_cast<float>(ph);
        fade[j] = 1.0f;
      }
    } else {
      for (int j = 0; j < n; ++j) {
        if (xf >= 1.0f) cur += k * (goal - cur);
        now[j] = static_cast<float>(cur);
        ph = advancePhase(ph, lfoInc);
        phase[j] = static_cast<float>(ph);
        fade[j] = xf;
        if (xf < 1.0f) xf = xf + xfInc < 1.0f ? xf + xfInc : 1.0f;
      }
    }
    current = cur;
    lfoPhase = ph;
    xfPos = xf;
  }
  // The taps, four frames at a time: each frame reads as it would before its own write.
  alignas(16) float f[kMaxChunk], wL[kMaxChunk], wR[kMaxChunk];
  const float* bufL = lineL.buffer.data();
  const float* bufR = lineR.buffer.data();
  const int32_t mask = lineL.mask, w0L = lineL.writePos, w0R = lineR.writePos;
  const float maxD = static_cast<float>(mask - 1);
  for (int j = 0; j < n; j += 4) {
    const V4 sweep = sin2piApprox(load4(phase + j)) * modDepth;
    const V4 at = load4(now + j);
    store4(f + j, sweep);
    const Taps tl = taps(atLeast2(at + sweep), maxD), tr = taps(atLeast2(1.033f * at - sweep), maxD);
    // Frame j + q reads from w - whole - 1 with its write position w = writePos + j + q.
    store4(wL + j, lerpReads(bufL, mask, w0L + j - 1, tl.whole, tl.t));
    store4(wR + j, lerpReads(bufR, mask, w0R + j - 1, tr.whole, tr.t));
  }
  if (fading) {
    for (int j = 0; j < n; ++j) {
      const float xf = fade[j];
      if (xf >= 1.0f) break;  // the fade ended within the chunk
      const int32_t wl = w0L + j, wr = w0R + j;
      const float oL = lineL.readFrom(wl, lineL.offset(atLeast2(xfFrom + f[j])));
      const float oR = lineR.readFrom(wr, lineR.offset(atLeast2(1.033f * xfFrom - f[j])));
      const float s = std::sin(1.5707964f * xf);
      const float c = std::cos(1.5707964f * xf);
      wL[j] = s * wL[j] + c * oL;
      wR[j] = s * wR[j] + c * oR;
    }
  }

  // Feedback: damped, then saturated. Disengaged, the repeats are capped at 0.85 so they die away.
  alignas(16) float fl[kMaxChunk], fr[kMaxChunk];
  {
    StereoBiquad lp = dampLP, hp = dampHP;
    for (int j = 0; j < n; ++j) {
      const V4 v = hp(lp(V4{wL[j], wR[j], 0.0f, 0.0f}));
      fl[j] = v[0];
      fr[j] = v[1];
    }
    dampLP = lp;
    dampHP = hp;
  }
  const float fb = feedback;
  for (int j = 0; j < n; j += 4) {
    const V4 cap = 0.85f + 0.2f * load4(e + j);
    const V4 g = cap < fb ? cap : splat4(fb);
    store4(fl + j, tanhApprox(g * load4(fl + j)));
    store4(fr + j, tanhApprox(g * load4(fr + j)));
  }
  alignas(16) float inL[kMaxChunk], inR[kMaxChunk];
  for (int j = 0; j < n; j += 4) {
    const V4 g = load4(e + j);
    store4(inL + j, g * load4(l + j) + load4(fl + j));
    store4(inR + j, g * load4(r + j) + load4(fr + j));
  }
  lineL.writeBlock(inL, n);
  lineR.writeBlock(inR, n);
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    store4(l + j, load4(l + j) + mix * load4(wL + j));
    store4(r + j, load4(r + j) + mix * load4(wR + j));
  }
  for (; j < n; ++j) {
    l[j] += mix * wL[j];
    r[j] += mix * wR[j];
  }
}

}  // namespace k72

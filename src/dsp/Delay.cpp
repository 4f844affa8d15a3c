// Delay sizing, reset, time/feedback conversion and the block path.
#include "src/dsp/Delay.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/Simd.h"

namespace k72 {

namespace {

constexpr int32_t kMinLine = 262144;

int32_t lineFor(float sr) {
  // 2 s on the longer right line plus the 2 ms sweep and the interpolation margin.
  const int32_t need = saturatingInt(2.0f * 1.033f * sr + 0.002f * sr) + 8;
  return need > kMinLine ? need : kMinLine;
}

float atLeast2(float d) { return d > 2.0f ? d : 2.0f; }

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
  const float n = sr * (clampf(timeMs, 20.0f, 2000.0f) * 0.001f);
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
  float wL[kMaxChunk] = {}, wR[kMaxChunk] = {}, f[kMaxChunk] = {};
  for (int j = 0; j < n; ++j) {
    if (xfPos >= 1.0f) current += static_cast<double>(slewCoef) * (static_cast<double>(target) - current);
    const float now = static_cast<float>(current);
    lfoPhase = advancePhase(lfoPhase, lfoInc);
    f[j] = fastSin2Pi(lfoPhase) * modDepth;
    // Read as sample j would, before its own write.
    const int32_t wl = lineL.writePos + j, wr = lineR.writePos + j;
    wL[j] = lineL.readFrom(wl, lineL.offset(atLeast2(now + f[j])));
    wR[j] = lineR.readFrom(wr, lineR.offset(atLeast2(1.033f * now - f[j])));
    if (xfPos < 1.0f) {
      const float oL = lineL.readFrom(wl, lineL.offset(atLeast2(xfFrom + f[j])));
      const float oR = lineR.readFrom(wr, lineR.offset(atLeast2(1.033f * xfFrom - f[j])));
      const float s = std::sin(1.5707964f * xfPos);
      const float c = std::cos(1.5707964f * xfPos);
      wL[j] = s * wL[j] + c * oL;
      wR[j] = s * wR[j] + c * oR;
      xfPos = xfPos + xfInc < 1.0f ? xfPos + xfInc : 1.0f;
    }
  }
  // Feedback: damped, then saturated. Disengaged, the repeats are capped at 0.85 so they die away.
  float fl[kMaxChunk] = {}, fr[kMaxChunk] = {}, g[kMaxChunk] = {};
  StereoBiquad lp = dampLP, hp = dampHP;
  const float fb = feedback;
  for (int j = 0; j < n; ++j) {
    const V4 v = hp(lp(V4{wL[j], wR[j], 0.0f, 0.0f}));
    fl[j] = v[0];
    fr[j] = v[1];
    const float cap = 0.85f + 0.2f * e[j];
    g[j] = cap < fb ? cap : fb;
  }
  dampLP = lp;
  dampHP = hp;
  for (int j = 0; j < n; j += 4) {
    store4(fl + j, tanhApprox(load4(g + j) * load4(fl + j)));
    store4(fr + j, tanhApprox(load4(g + j) * load4(fr + j)));
  }
  for (int j = 0; j < n; ++j) {
    lineL.write(e[j] * l[j] + fl[j]);
    lineR.write(e[j] * r[j] + fr[j]);
    l[j] += mix * wL[j];
    r[j] += mix * wR[j];
  }
}

}  // namespace k72

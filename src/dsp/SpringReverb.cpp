// Spring reverb sizing, state handling and the block path; line lengths scale with the sample rate.
#include "src/dsp/SpringReverb.h"

#include <algorithm>

#include "src/dsp/Simd.h"

namespace k72 {

namespace {

// Nominal all-pass delays in milliseconds: spread so the chirps of the spring do not line up.
constexpr float kApMs[SpringReverb::kAllpasses] = {3.1f, 4.3f, 5.9f, 7.9f, 9.7f, 11.4f, 13.2f, 15.8f};

// One all-pass over the chunk in place, with the arithmetic of AllpassDelay::processBlock, but
// built into the spring's own loop (and its AVX2 clone) and with the read distance split only when
// the delay moved.
[[gnu::always_inline]] inline void allpassChunk(AllpassDelay& ap, SpringReverb::SplitDelay& split, float* x, int n) {
  if (split.delay != ap.delaySamples) {
    split.delay = ap.delaySamples;
    split.offset = ap.line.offset(ap.delaySamples);
  }
  const FracDelayLine::Offset o = split.offset;
  if (o.back <= n) {
    ap.processBlock(x, n);
    return;
  }
  float r[kMaxChunk + 4], v[kMaxChunk + 4];  // readBlock fills n rounded up to 4
  ap.line.readBlock(o, r, n);
  const V4 g = splat4(ap.g);
  for (int j = 0; j < n; j += 4) {
    const V4 rj = load4(r + j);
    const V4 vj = load4(x + j) + g * rj;
    store4(v + j, vj);
    store4(x + j, rj - g * vj);
  }
  ap.line.writeBlock(v, n);
}

}  // namespace

SpringReverb::SpringReverb() {
  // Small lines until prepare sizes them, so an unprepared spring is still safe to run.
  for (AllpassDelay& ap : aps) ap.prepare(8);
  comb1.prepare(8);
  comb2.prepare(8);
  outAP.prepare(8);
  outAP.delaySamples = 1.0f;
  outAP.g = 0.5f;
}

void SpringReverb::prepare(float sr) {
  hp.setHighPass(600.0f, 0.7f, sr);
  lp.setLowPass(4000.0f, 0.7f, sr);
  for (int i = 0; i < kAllpasses; ++i) {
    const float a = kApMs[i] * 0.001f * sr;
    apBase[static_cast<std::size_t>(i)] = a;
    aps[static_cast<std::size_t>(i)].prepare(saturatingInt(a) + 64);
    aps[static_cast<std::size_t>(i)].delaySamples = a;
    aps[static_cast<std::size_t>(i)].g = 0.65f;
  }
  comb1Delay = std::max(1, saturatingInt(0.041f * sr));
  comb2Delay = std::max(1, saturatingInt(0.047f * sr));
  comb1.prepare(comb1Delay + 8);
  comb2.prepare(comb2Delay + 8);
  outAP.prepare(saturatingInt(0.006f * sr) + 8);
  outAP.delaySamples = 0.006f * sr;
  outAP.g = 0.5f;
  dampCoef = timeConstantCoef(0.00005305165f, sr);
  wobbleInc = 0.8 / static_cast<double>(sr);
  wobbleDepth = 0.00015f * sr;
  reset();
}

void SpringReverb::reset() {
  hp.reset();
  lp.reset();
  for (AllpassDelay& ap : aps) ap.clear();
  comb1.clear();
  comb2.clear();
  outAP.clear();
  damp.y = 0.0f;
  lastLoop = 0.0f;
}

void SpringReverb::advanceWobble() {
  wobblePhase = advancePhase(wobblePhase, 16.0 * wobbleInc);
  const float w = wobbleDepth * static_cast<float>(std::sin(6.283185307179586 * wobblePhase));
  aps[2].delaySamples = apBase[2] + w;
  aps[5].delaySamples = apBase[5] - w;
}

Stereo SpringReverb::process(float x, float drive) {
  float in[kMaxChunk] = {x};
  float l[kMaxChunk] = {}, r[kMaxChunk] = {};
  processBlock(in, drive, l, r, 1);
  return {l[0], r[0]};
}

K72_AVX2_CLONES
void SpringReverb::processBlock(const float* x, float drive, float* outL, float* outR, int n) {
  // The comb reads of the whole chunk come before its writes: that needs combs longer than a chunk.
  if (n > 1 && (n > comb1Delay || n > comb2Delay)) {
    for (int j = 0; j < n; ++j) {
      const Stereo y = process(x[j], drive);
      outL[j] = y.l;
      outR[j] = y.r;
    }
    return;
  }
  // loop holds the previous chunk's last loop sample at 0 and this chunk's from 1 on, so that the
  // feedback sum below reads loop[j - 1] four at a time.
  float s[kMaxChunk] = {}, y[kMaxChunk] = {}, loop[kMaxChunk + 4] = {}, d[kMaxChunk] = {};
  const V4 dr = splat4(4.0f * drive);
  for (int j = 0; j < n; j += 4) store4(s + j, tanhApprox(load4(x + j) * dr));
  // The input filters and the damped comb sum (comb taps as each sample would see them before
  // its own write) in one loop, so the two recursions overlap.
  // (Filter states live in locals: the stores to the chunk could otherwise alias them.)
  const int32_t w1 = comb1.writePos, w2 = comb2.writePos;
  Biquad h = hp, f = lp;
  OnePole dp = damp;
  const float k = dampCoef;
  for (int j = 0; j < n; ++j) {
    s[j] = f(h(s[j]));
    const float c1 = comb1.buffer[static_cast<std::size_t>((w1 + j - comb1Delay) & comb1.mask)];
    const float c2 = comb2.buffer[static_cast<std::size_t>((w2 + j - comb2Delay) & comb2.mask)];
    y[j] = dp.process((c1 + c2) * 0.5f, k);
  }
  hp = h;
  lp = f;
  damp = dp;
  loop[0] = lastLoop;
  for (int j = 0; j < n; j += 4) store4(loop + 1 + j, tanhApprox(load4(y + j)));
  const V4 fb = splat4(loopFeedback);
  for (int j = 0; j < n; j += 4) store4(d + j, load4(loop + j) * fb + load4(s + j));
  lastLoop = loop[n];

  for (std::size_t i = 0; i < aps.size(); ++i) allpassChunk(aps[i], apSplit[i], d, n);
  comb1.writeBlock(d, n);
  comb2.writeBlock(d, n);
  const V4 wet = splat4(0.8f), dry = splat4(0.35f);
  for (int j = 0; j < n; j += 4) {
    const V4 o = wet * load4(y + j) + dry * load4(d + j);
    store4(outL + j, o);
    store4(outR + j, o);
  }
  allpassChunk(outAP, outSplit, outR, n);
}

}  // namespace k72

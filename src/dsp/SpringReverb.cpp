// Spring reverb sizing, state handling and the block path; line lengths scale with the sample rate.
#include "src/dsp/SpringReverb.h"

#include <algorithm>

#include "src/dsp/Simd.h"

namespace k72 {

namespace {

// Nominal all-pass delays in milliseconds: spread so the chirps of the spring do not line up.
constexpr float kApMs[SpringReverb::kAllpasses] = {3.1f, 4.3f, 5.9f, 7.9f, 9.7f, 11.4f, 13.2f, 15.8f};

// n <= kMaxChunk samples of v written at the line's write position, which moves on by n.
[[gnu::always_inline]] inline void writeChunk(FracDelayLine& line, const float* v, int n) {
  const int32_t w = line.writePos;
  if (w + n <= line.mask + 1) {
    float* b = line.buffer.data() + w;
    int j = 0;
    for (; j + 4 <= n; j += 4) store4(b + j, opaque(load4(v + j)));
    for (; j < n; ++j) b[j] = v[j];
    line.writePos = (w + n) & line.mask;
  } else {
    line.writeBlock(v, n);
  }
}

// One all-pass over the chunk in place, with the arithmetic of AllpassDelay::processBlock, but
// built into the spring's own loop (and its AVX2 clone) and with the read distance split only when
// the delay moved. When the chunk is whole groups of four and neither its reads nor its writes
// cross the end of the ring, each group reads the ring, writes it and leaves its output in one
// pass (the reads lie behind the chunk's writes, so the order is the sample-by-sample one).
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
  FracDelayLine& line = ap.line;
  const int32_t w = line.writePos;
  const int32_t i0 = (w - o.back) & line.mask;
  const V4 g = splat4(ap.g);
  if ((n & 3) == 0 && i0 + n + 1 <= line.mask + 1 && w + n <= line.mask + 1) {
    const float* b = line.buffer.data() + i0;
    float* out = line.buffer.data() + w;
    const V4 near = splat4(o.t), far = splat4(1.0f - o.t);
    for (int j = 0; j < n; j += 4) {
      const V4 rj = far * load4(b + j) + near * load4(b + j + 1);
      const V4 vj = load4(x + j) + g * rj;
      store4(out + j, vj);
      store4(x + j, rj - g * vj);
    }
    line.writePos = (w + n) & line.mask;
    return;
  }
  float r[kMaxChunk + 4], v[kMaxChunk + 4];  // readBlock fills n rounded up to 4
  line.readBlock(o, r, n);
  for (int j = 0; j < n; j += 4) {
    const V4 rj = load4(r + j);
    const V4 vj = load4(x + j) + g * rj;
    store4(v + j, vj);
    store4(x + j, rj - g * vj);
  }
  writeChunk(line, v, n);
}

// The all-passes one after another over a whole chunk with the chunk held in registers, when every
// one of them reaches back past the chunk and none of their reads or writes crosses the end of its
// ring (the usual case; allpassChunk takes the others). Returns whether it ran. The same arithmetic
// as allpassChunk's one-pass form, stage by stage.
[[gnu::always_inline]] inline bool allpassCascade(
    std::array<AllpassDelay, SpringReverb::kAllpasses>& aps,
    std::array<SpringReverb::SplitDelay, SpringReverb::kAllpasses>& splits, float* x, int n) {
  if (n != kMaxChunk) return false;
  for (std::size_t i = 0; i < aps.size(); ++i) {
    AllpassDelay& ap = aps[i];
    SpringReverb::SplitDelay& split = splits[i];
    if (split.delay != ap.delaySamples) {
      split.delay = ap.delaySamples;
      split.offset = ap.line.offset(ap.delaySamples);
    }
    const FracDelayLine& line = ap.line;
    const int32_t i0 = (line.writePos - split.offset.back) & line.mask;
    if (split.offset.back <= n || i0 + n + 1 > line.mask + 1 || line.writePos + n > line.mask + 1) return false;
  }
  V4 x0 = load4(x), x1 = load4(x + 4), x2 = load4(x + 8), x3 = load4(x + 12);
  for (std::size_t i = 0; i < aps.size(); ++i) {
    FracDelayLine& line = aps[i].line;
    const FracDelayLine::Offset o = splits[i].offset;
    const int32_t w = line.writePos;
    const float* b = line.buffer.data() + ((w - o.back) & line.mask);
    float* out = line.buffer.data() + w;
    const V4 near = splat4(o.t), far = splat4(1.0f - o.t), g = splat4(aps[i].g);
    const auto group = [&](V4& xq, int j) {
      const V4 rj = far * load4(b + j) + near * load4(b + j + 1);
      const V4 vj = xq + g * rj;
      store4(out + j, vj);
      xq = rj - g * vj;
    };
    group(x0, 0);
    group(x1, 4);
    group(x2, 8);
    group(x3, 12);
    line.writePos = (w + n) & line.mask;
  }
  store4(x, x0);
  store4(x + 4, x1);
  store4(x + 8, x2);
  store4(x + 12, x3);
  return true;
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
  wobblePhase = 0.0;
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
  // The polynomial sine: its error (about 1e-7) moves the delays by under a millionth of a sample.
  const float w = wobbleDepth * fastSin2Pi(wobblePhase);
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
  // feedback sum below reads loop[j - 1] four at a time. The four-wide loops run to n rounded up
  // to 4; the entries from n on are cleared first where a loop reads them before any writes.
  const int n4 = (n + 3) & ~3;
  float s[kMaxChunk], y[kMaxChunk], c[kMaxChunk], loop[kMaxChunk + 4], d[kMaxChunk];
  for (int j = n; j < n4; ++j) y[j] = c[j] = 0.0f;
  const V4 dr = splat4(4.0f * drive);
  for (int j = 0; j < n; j += 4) store4(s + j, tanhApprox(load4(x + j) * dr));
  // The comb taps as each sample would see them before its own write (the combs are longer than
  // the chunk), four at a time unless a read crosses the end of a ring.
  const int32_t r1 = (comb1.writePos - comb1Delay) & comb1.mask, r2 = (comb2.writePos - comb2Delay) & comb2.mask;
  if (r1 + n4 <= comb1.mask + 1 && r2 + n4 <= comb2.mask + 1) {
    const float* b1 = comb1.buffer.data() + r1;
    const float* b2 = comb2.buffer.data() + r2;
    const V4 half = splat4(0.5f);
    for (int j = 0; j < n; j += 4) store4(c + j, (load4(b1 + j) + load4(b2 + j)) * half);
  } else {
    for (int j = 0; j < n; ++j)
      c[j] = (comb1.buffer[static_cast<std::size_t>((r1 + j) & comb1.mask)] +
              comb2.buffer[static_cast<std::size_t>((r2 + j) & comb2.mask)]) *
             0.5f;
  }
  // The input filters and the damped comb sum in one loop, so the three recursions overlap. Each
  // takes its newest output last (the damping as y (1 - k) + k c), so a sample waits on one
  // multiply-add of the one before. (Filter states live in locals: the stores to the chunk could
  // otherwise alias them.)
  Biquad h = hp, f = lp;
  float dy = damp.y;
  const float k = dampCoef, keep = 1.0f - dampCoef;
  for (int j = 0; j < n; ++j) {
    s[j] = newestLast(f, newestLast(h, s[j]));
    dy = dy * keep + k * c[j];
    y[j] = dy;
  }
  hp = h;
  lp = f;
  damp.y = dy;
  loop[0] = lastLoop;
  for (int j = 0; j < n; j += 4) store4(loop + 1 + j, tanhApprox(load4(y + j)));
  const V4 fb = splat4(loopFeedback);
  for (int j = 0; j < n; j += 4) store4(d + j, load4(loop + j) * fb + load4(s + j));
  lastLoop = loop[n];

  if (!allpassCascade(aps, apSplit, d, n))
    for (std::size_t i = 0; i < aps.size(); ++i) allpassChunk(aps[i], apSplit[i], d, n);
  writeChunk(comb1, d, n);
  writeChunk(comb2, d, n);
  const V4 wet = splat4(0.8f), dry = splat4(0.35f);
  for (int j = 0; j < n; j += 4) {
    const V4 o = wet * load4(y + j) + dry * load4(d + j);
    store4(outL + j, o);
    store4(outR + j, o);
  }
  allpassChunk(outAP, outSplit, outR, n);
}

}  // namespace k72

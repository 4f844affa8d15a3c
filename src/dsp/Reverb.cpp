// Plate reverb sizing, knob conversion, the scaled lengths and output taps, and the block path.
#include "src/dsp/Reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/dsp/FastMath.h"
#include "src/rig/KnobTaper.h"
#include "src/dsp/Simd.h"

namespace k72 {

namespace {

// Reference lengths of the diffuser and tank lines, in the order of Reverb's lines after pre.
constexpr float kLens[12] = {142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163};

// Output taps (reference samples): left reads B's lines and subtracts A's, right the mirror.
constexpr float kTapsL[7] = {266, 2974, 1913, 1996, 1990, 187, 1066};
constexpr float kTapsR[7] = {353, 3627, 1228, 2673, 2111, 335, 121};

constexpr float kSize[3] = {0.45f, 1.0f, 1.55f};
constexpr float kPreDelay[3] = {0.005f, 0.012f, 0.028f};

int32_t capacityFor(float n, float sr) {
  // Room for the largest plate (1.55, rounded up to 1.6) plus the modulation excursion.
  const float rate = std::max(sr, 96000.0f);
  return saturatingInt(n * 1.6f * rate / Reverb::kRefRate) + 128;
}

// Schroeder all-pass of gain g over a line read at length n (read-then-write), over a chunk held
// in kMaxChunk floats. When the line reaches back past the chunk, all reads come first.
void allpass(FracDelayLine& line, float n, float g, float* x, int count) {
  const FracDelayLine::Offset o = line.offset(n);
  if (o.back > count) {
    float d[kMaxChunk + 4] = {}, v[kMaxChunk + 4] = {};
    line.readBlock(o, d, count);
    const V4 gv = splat4(g);
    for (int j = 0; j < count; j += 4) {
      const V4 dj = load4(d + j);
      const V4 vj = load4(x + j) - gv * dj;
      store4(v + j, vj);
      store4(x + j, dj + gv * vj);
    }
    line.writeBlock(v, count);
    return;
  }
  for (int j = 0; j < count; ++j) {
    const float d = line.read(o);
    const float v = x[j] - g * d;
    line.write(v);
    x[j] = d + g * v;
  }
}

// allpass over a whole chunk. When the reads and the writes each lie within one turn of the ring
// and apart from each other, it reads, works and writes straight in the ring, four frames at a time.
void allpassChunk(FracDelayLine& line, float n, float g, float* x) {
  constexpr int N = kMaxChunk;
  const FracDelayLine::Offset o = line.offset(n);
  const int32_t w = line.writePos, size = line.mask + 1;
  const int32_t i0 = (w - o.back) & line.mask;
  if (o.back <= N || o.back > size - N || i0 + N + 1 > size || w + N > size) {
    allpass(line, n, g, x, N);
    return;
  }
  const float* rd = line.buffer.data() + i0;
  float* wr = line.buffer.data() + w;
  const V4 gv = splat4(g), near = splat4(o.t), far = splat4(1.0f - o.t);
  for (int j = 0; j < N; j += 4) {
    const V4 dj = far * load4(rd + j) + near * load4(rd + j + 1);
    const V4 vj = load4(x + j) - gv * dj;
    store4(wr + j, vj);
    store4(x + j, dj + gv * vj);
  }
  line.writePos = (w + N) & line.mask;
}

// Writes the chunk into line, reads it back delay samples later (sample j as if just after its own
// write) into out and low-passes that with the one-pole of coefficient k and state z.
void delayedLowPass(FracDelayLine& line, float delay, const float* in, float* out, int n, float k, float& z) {
  const int32_t w = line.writePos;
  line.writeBlock(in, n);
  line.readBlock(line.offset(delay), out, n, w + 1);
  float s = z;  // a local: the stores to out could otherwise alias the state
  for (int j = 0; j < n; ++j) {
    s += (out[j] - s) * k;
    out[j] = s;
  }
  z = s;
}

}  // namespace

Reverb::Reverb() { prepare(48000.0f); }

void Reverb::prepare(float sampleRate) {
  sr = sampleRate;
  pre.prepare(std::max<int32_t>(8192, saturatingInt(0.03f * sr) + 8));
  FracDelayLine* lines[12] = {&in0, &in1, &in2, &in3, &modA, &delA1, &apA, &delA2, &modB, &delB1, &apB, &delB2};
  for (int i = 0; i < 12; ++i) {
    const int32_t need = capacityFor(kLens[i], sr);
    if (lines[i]->capacity() < need) lines[i]->prepare(need);
  }
  cutCoef = cornerCoef(140.0f, sr);
  scaleLengths();
  reset();
}

void Reverb::reset() {
  for (FracDelayLine* line : {&pre, &in0, &in1, &in2, &in3, &modA, &delA1, &apA, &delA2, &modB, &delB1, &apB, &delB2})
    line->clear();
  bw = dampA = dampB = cutL = cutR = 0.0f;
}

void Reverb::configure(float decayKnob, float tone, float mod, float mixKnob, int32_t modeIndex) {
  const int m = modeIndex < 0 ? 0 : (modeIndex > 2 ? 2 : modeIndex);
  const float size = kSize[m];
  k = size * sr / kRefRate;
  preLen = kPreDelay[m] * sr;
  const float T = knobTaper(modeIndex, decayKnob);
  // One pass round the size-1 tank takes 0.7254124 s and holds four decay stages.
  decay = std::min(std::pow(10.0f, -3.0f * 0.25f * 0.7254124f * size / T), 0.985f);
  float C = 1500.0f * std::pow(2.0f, 3.3f * tone);
  if (modeIndex == 2) C *= 0.8f;
  const float nyq = kMaxCornerRatio * sr;
  dampCoef = cornerCoef(std::min(C, nyq), sr);
  bwCoef = cornerCoef(std::min(1.6f * C + 3000.0f, nyq), sr);
  excursion = 24.0f * mod * mod * sr / kRefRate;
  lfoIncA = (0.45 + 0.9 * static_cast<double>(mod)) / static_cast<double>(sr);
  lfoIncB = (0.31 + 0.7 * static_cast<double>(mod)) / static_cast<double>(sr);
  wet = 1.5f * std::pow(mixKnob, 1.4f);
  dry = mixKnob < 0.75f ? 1.0f : std::max(0.0f, 1.0f - 4.0f * (mixKnob - 0.75f));
  scaleLengths();
}

void Reverb::scaleLengths() {
  float* out[12] = {&len_.in0, &len_.in1,   &len_.in2,  &len_.in3,   &len_.modA, &len_.delA1,
                    &len_.apA, &len_.delA2, &len_.modB, &len_.delB1, &len_.apB,  &len_.delB2};
  for (int i = 0; i < 12; ++i) *out[i] = kLens[i] * k;
  // Left taps read delB1, delB1, apB, delB2, delA1, apA, delA2; right the A/B mirror.
  const FracDelayLine* lineL[7] = {&delB1, &delB1, &apB, &delB2, &delA1, &apA, &delA2};
  const FracDelayLine* lineR[7] = {&delA1, &delA1, &apA, &delA2, &delB1, &apB, &delB2};
  for (int i = 0; i < 7; ++i) {
    taps_.l[static_cast<std::size_t>(i)] = std::clamp(saturatingInt(kTapsL[i] * k), 1, lineL[i]->capacity() - 1);
    taps_.r[static_cast<std::size_t>(i)] = std::clamp(saturatingInt(kTapsR[i] * k), 1, lineR[i]->capacity() - 1);
  }
}

Stereo Reverb::process(float l, float r, float e) {
  float bl[kMaxChunk] = {l}, br[kMaxChunk] = {r}, be[kMaxChunk] = {e};
  processBlock(bl, br, be, 1);
  return {bl[0], br[0]};
}

// One tank branch over the chunk: modulated all-pass (g -0.7), delay, damping, all-pass (g 0.5),
// delay. in holds each sample's input (the diffused signal plus the other branch's feedback).
// The fixed lines reach back past the chunk, so each is read and written a chunk at a time.
void Reverb::tank(FracDelayLine& mod, FracDelayLine& del1, FracDelayLine& ap, FracDelayLine& del2, float& damp,
                  float modLen, float del1Len, float apLen, const float* in, const float* sweep, int n) {
  float x[kMaxChunk + 4] = {}, y[kMaxChunk + 4] = {}, a[kMaxChunk + 4] = {};
  const float exc = excursion;
  for (int j = 0; j < n; ++j) {
    const float d = mod.read(modLen + sweep[j] * exc);
    const float v = in[j] + 0.7f * d;
    mod.write(v);
    x[j] = d - 0.7f * v;
  }
  delayedLowPass(del1, del1Len, x, y, n, dampCoef, damp);
  ap.readBlock(ap.offset(apLen), a, n);
  const V4 dv = splat4(decay), half = splat4(0.5f);
  for (int j = 0; j < n; j += 4) {
    const V4 aj = load4(a + j);
    const V4 v2 = dv * load4(y + j) - half * aj;
    store4(y + j, v2);
    store4(x + j, aj + half * v2);
  }
  ap.writeBlock(y, n);
  del2.writeBlock(x, n);
}

void Reverb::processBlock(float* l, float* r, const float* e, int n) {
  if (n == kMaxChunk && static_cast<float>(n) < len_.apA)
    runChunk(l, r, e);
  else
    runAny(l, r, e, n);
}

void Reverb::runAny(float* l, float* r, const float* e, int n) {
  // Each branch reads the other's last delay, and its own all-pass, before this chunk's writes:
  // those lines (the shortest is apA) must reach back further than the chunk.
  if (n > 1 && static_cast<float>(n) >= len_.apA) {
    for (int j = 0; j < n; ++j) {
      const Stereo y = process(l[j], r[j], e[j]);
      l[j] = y.l;
      r[j] = y.r;
    }
    return;
  }
  float x[kMaxChunk + 4] = {};
  float in[kMaxChunk + 4] = {};
  for (int j = 0; j < n; ++j) in[j] = e[j] * (l[j] + r[j]) * 0.5f;
  delayedLowPass(pre, preLen, in, x, n, bwCoef, bw);
  allpass(in0, len_.in0, 0.75f, x, n);
  allpass(in1, len_.in1, 0.75f, x, n);
  allpass(in2, len_.in2, 0.625f, x, n);
  allpass(in3, len_.in3, 0.625f, x, n);

  float sA[kMaxChunk] = {}, sB[kMaxChunk] = {}, inA[kMaxChunk] = {}, inB[kMaxChunk] = {};
  const FracDelayLine::Offset oA2 = delA2.offset(len_.delA2), oB2 = delB2.offset(len_.delB2);
  for (int j = 0; j < n; ++j) {
    lfoA = advancePhase(lfoA, lfoIncA);
    lfoB = advancePhase(lfoB, lfoIncB);
    sA[j] = fastSin2Pi(lfoA);
    sB[j] = fastSin2Pi(lfoB);
    // Each branch's feedback, read as sample j sees it before the tank writes.
    inA[j] = x[j] + decay * delB2.readFrom(delB2.writePos + j, oB2);
    inB[j] = x[j] + decay * delA2.readFrom(delA2.writePos + j, oA2);
  }
  tank(modA, delA1, apA, delA2, dampA, len_.modA, len_.delA1, len_.apA, inA, sA, n);
  tank(modB, delB1, apB, delB2, dampB, len_.modB, len_.delB1, len_.apB, inB, sB, n);

  // Output taps, counted back from each line's next write position after sample j's writes,
  // summed tap by tap in the order + + - + - - -.
  const Taps& t = taps_;
  float yL[kMaxChunk + 4] = {}, yR[kMaxChunk + 4] = {};
  const FracDelayLine* linesL[7] = {&delB1, &delB1, &apB, &delB2, &delA1, &apA, &delA2};
  const FracDelayLine* linesR[7] = {&delA1, &delA1, &apA, &delA2, &delB1, &apB, &delB2};
  constexpr float kSigns[7] = {1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f, -1.0f};
  for (int i = 0; i < 7; ++i) {
    const FracDelayLine& a = *linesL[i];
    const FracDelayLine& b = *linesR[i];
    a.addTaps(t.l[static_cast<std::size_t>(i)], kSigns[i], yL, n, a.writePos - n + 1);
    b.addTaps(t.r[static_cast<std::size_t>(i)], kSigns[i], yR, n, b.writePos - n + 1);
  }
  // Subtracting the 140 Hz low-pass keeps the tail's rumble out.
  // (Filter states live in locals: the stores to l and r could otherwise alias them.)
  const float kc = cutCoef, w = 0.6f * wet, dr = dry;
  float cl = cutL, cr = cutR;
  for (int j = 0; j < n; ++j) {
    cl += (yL[j] - cl) * kc;
    cr += (yR[j] - cr) * kc;
    l[j] = w * (yL[j] - cl) + dr * l[j];
    r[j] = w * (yR[j] - cr) + dr * r[j];
  }
  cutL = cl;
  cutR = cr;
}

// runAny over a whole chunk, with the same operations in the same order on every value (so the same
// bits): the two tank branches side by side, so that their damping filters' chains overlap; the
// modulated all-passes read a chunk at a time when they reach back past it; the sines and the
// output taps four frames at a time.
void Reverb::runChunk(float* l, float* r, const float* e) {
  constexpr int N = kMaxChunk;
  static_assert(N % 4 == 0);
  alignas(16) float x[N];
  {
    alignas(16) float in[N];
    for (int j = 0; j < N; j += 4) store4(in + j, load4(e + j) * (load4(l + j) + load4(r + j)) * splat4(0.5f));
    delayedLowPass(pre, preLen, in, x, N, bwCoef, bw);
  }
  allpassChunk(in0, len_.in0, 0.75f, x);
  allpassChunk(in1, len_.in1, 0.75f, x);
  allpassChunk(in2, len_.in2, 0.625f, x);
  allpassChunk(in3, len_.in3, 0.625f, x);

  // Each branch's input: the diffused signal plus the other branch's last delay, read before the
  // tank writes; and each branch's modulator.
  alignas(16) float inA[N], inB[N], sA[N], sB[N];
  {
    delB2.readBlock(delB2.offset(len_.delB2), inA, N);
    delA2.readBlock(delA2.offset(len_.delA2), inB, N);
    const V4 dv = splat4(decay);
    for (int j = 0; j < N; j += 4) {
      const V4 xj = load4(x + j);
      store4(inA + j, xj + dv * load4(inA + j));
      store4(inB + j, xj + dv * load4(inB + j));
    }
    double pa = lfoA, pb = lfoB;
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
      pa = advancePhase(pa, lfoIncA);
      pb = advancePhase(pb, lfoIncB);
      sA[j] = static_cast<float>(pa);
      sB[j] = static_cast<float>(pb);
    }
    lfoA = pa;
    lfoB = pb;
    for (int j = 0; j < N; j += 4) {
      store4(sA + j, sin2piApprox(load4(sA + j)));
      store4(sB + j, sin2piApprox(load4(sB + j)));
    }
  }

  // The modulated all-passes (g -0.7).
  alignas(16) float xA[N], xB[N];
  modulatedAllpass(modA, len_.modA, inA, sA, xA);
  modulatedAllpass(modB, len_.modB, inB, sB, xB);

  // Delay and damping, both branches in one loop.
  alignas(16) float yA[N], yB[N];
  {
    const int32_t wA = delA1.writePos, wB = delB1.writePos;
    delA1.writeBlock(xA, N);
    delB1.writeBlock(xB, N);
    delA1.readBlock(delA1.offset(len_.delA1), yA, N, wA + 1);
    delB1.readBlock(delB1.offset(len_.delB1), yB, N, wB + 1);
    const float kd = dampCoef;
    float da = dampA, db = dampB;
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
      da += (yA[j] - da) * kd;
      db += (yB[j] - db) * kd;
      yA[j] = da;
      yB[j] = db;
    }
    dampA = da;
    dampB = db;
  }

  // The all-passes (g 0.5) and the last delays.
  {
    alignas(16) float aA[N], aB[N];
    apA.readBlock(apA.offset(len_.apA), aA, N);
    apB.readBlock(apB.offset(len_.apB), aB, N);
    const V4 dv = splat4(decay), half = splat4(0.5f);
    for (int j = 0; j < N; j += 4) {
      const V4 a = load4(aA + j), b = load4(aB + j);
      const V4 va = dv * load4(yA + j) - half * a, vb = dv * load4(yB + j) - half * b;
      store4(yA + j, va);
      store4(yB + j, vb);
      store4(xA + j, a + half * va);
      store4(xB + j, b + half * vb);
    }
    apA.writeBlock(yA, N);
    apB.writeBlock(yB, N);
    delA2.writeBlock(xA, N);
    delB2.writeBlock(xB, N);
  }

  // Output taps and the low cut.
  alignas(16) float yL[N], yR[N];
  outputTaps(yL, yR);
  alignas(16) float lowL[N], lowR[N];
  {
    const float kc = cutCoef;
    float cl = cutL, cr = cutR;
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
      cl += (yL[j] - cl) * kc;
      cr += (yR[j] - cr) * kc;
      lowL[j] = cl;
      lowR[j] = cr;
    }
    cutL = cl;
    cutR = cr;
  }
  const V4 w = splat4(0.6f * wet), dr = splat4(dry);
  for (int j = 0; j < N; j += 4) {
    store4(l + j, w * (load4(yL + j) - load4(lowL + j)) + dr * load4(l + j));
    store4(r + j, w * (load4(yR + j) - load4(lowR + j)) + dr * load4(r + j));
  }
}

// One modulated all-pass of a tank branch over a whole chunk: d read at the line's length plus
// sweep·excursion, v = in + 0.7·d written, out = d - 0.7·v. When every read reaches back past the
// chunk, all reads come first.
void Reverb::modulatedAllpass(FracDelayLine& mod, float modLen, const float* in, const float* sweep, float* out) {
  constexpr int N = kMaxChunk;
  alignas(16) int32_t i0[N], i1[N];
  alignas(16) float t[N];
  const int32_t w = mod.writePos, m = mod.mask;
  V4 reach = splat4(1.0f);
  {
    const V4 one = splat4(1.0f), zero = splat4(0.0f), chunk = splat4(static_cast<float>(N));
    const V4 len = splat4(modLen), exc = splat4(excursion), maxD = splat4(static_cast<float>(m - 1));
    const I4 lanes = {0, 1, 2, 3}, mask = {m, m, m, m};
    for (int j = 0; j < N; j += 4) {
      V4 d = len + load4(sweep + j) * exc;
      d = d >= one ? d : one;  // the line's clamp to [1, N - 2], a NaN reading as 1
      d = d > maxD ? maxD : d;
      reach = reach < one ? reach : (d >= chunk ? one : zero);
      const I4 whole = __builtin_convertvector(d, I4);
      store4(t + j, one - (d - __builtin_convertvector(whole, V4)));
      const I4 i = (I4{w - 1 + j, w - 1 + j, w - 1 + j, w - 1 + j} + lanes) - whole;
      const I4 a = i & mask, b = (i + 1) & mask;
      std::memcpy(i0 + j, &a, sizeof a);
      std::memcpy(i1 + j, &b, sizeof b);
    }
  }
  float* buf = mod.buffer.data();
  if (reach[0] == 1.0f && reach[1] == 1.0f && reach[2] == 1.0f && reach[3] == 1.0f) {
    alignas(16) float b0[N], b1[N];
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
      b0[j] = buf[i0[j]];
      b1[j] = buf[i1[j]];
    }
    const V4 one = splat4(1.0f), g = splat4(0.7f);
    alignas(16) float v[N];
    for (int j = 0; j < N; j += 4) {
      const V4 tj = load4(t + j);
      const V4 d = (one - tj) * load4(b0 + j) + tj * load4(b1 + j);
      const V4 vj = load4(in + j) + g * d;
      store4(v + j, vj);
      store4(out + j, d - g * vj);
    }
    mod.writeBlock(v, N);
  } else {
    for (int j = 0; j < N; ++j) {
      const float d = (1.0f - t[j]) * buf[i0[j]] + t[j] * buf[i1[j]];
      const float v = in[j] + 0.7f * d;
      buf[(w + j) & m] = v;
      out[j] = d - 0.7f * v;
    }
    mod.writePos = (w + N) & m;
  }
}

// The output taps over a whole chunk after its writes, summed tap by tap in the order
// + + - + - - -, each counted back from its line's next write position after frame j's writes.
void Reverb::outputTaps(float* yL, float* yR) const {
  constexpr int N = kMaxChunk;
  const FracDelayLine* linesL[7] = {&delB1, &delB1, &apB, &delB2, &delA1, &apA, &delA2};
  const FracDelayLine* linesR[7] = {&delA1, &delA1, &apA, &delA2, &delB1, &apB, &delB2};
  constexpr float kSigns[7] = {1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f, -1.0f};
  const float* pl[7];
  const float* pr[7];
  bool inOneTurn = true;
  for (int i = 0; i < 7; ++i) {
    const FracDelayLine& a = *linesL[i];
    const FracDelayLine& b = *linesR[i];
    const int32_t ia = (a.writePos - N + 1 - taps_.l[static_cast<std::size_t>(i)]) & a.mask;
    const int32_t ib = (b.writePos - N + 1 - taps_.r[static_cast<std::size_t>(i)]) & b.mask;
    inOneTurn = inOneTurn && ia + N <= a.mask + 1 && ib + N <= b.mask + 1;
    pl[i] = a.buffer.data() + ia;
    pr[i] = b.buffer.data() + ib;
  }
  if (!inOneTurn) {
    for (int j = 0; j < N; ++j) yL[j] = yR[j] = 0.0f;
    for (int i = 0; i < 7; ++i) {
      const FracDelayLine& a = *linesL[i];
      const FracDelayLine& b = *linesR[i];
      a.addTaps(taps_.l[static_cast<std::size_t>(i)], kSigns[i], yL, N, a.writePos - N + 1);
      b.addTaps(taps_.r[static_cast<std::size_t>(i)], kSigns[i], yR, N, b.writePos - N + 1);
    }
    return;
  }
  for (int j = 0; j < N; j += 4) {
    V4 sl = splat4(0.0f), sr2 = splat4(0.0f);
#pragma GCC unroll 7
    for (int i = 0; i < 7; ++i) {
      sl = sl + splat4(kSigns[i]) * load4(pl[i] + j);
      sr2 = sr2 + splat4(kSigns[i]) * load4(pr[i] + j);
    }
    store4(yL + j, sl);
    store4(yR + j, sr2);
  }
}

}  // namespace k72

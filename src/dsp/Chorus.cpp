// Chorus sizing, knob conversion and the block path.
#include "src/dsp/Chorus.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/BlendedRun.h"
#include "src/dsp/Simd.h"
#include "src/rig/KnobTaper.h"

namespace k72 {

namespace {

constexpr int32_t kMinLine = 16384;

}  // namespace

Chorus::Chorus() { line.prepare(kMinLine); }

void Chorus::prepare(float sr) {
  // Longest read: 1.3 x 20 ms lag plus 4 ms of sweep.
  const int32_t need = saturatingInt(0.031f * sr) + 16;
  if (line.capacity() < need) line.prepare(need);
  reset();
}

void Chorus::reset() {
  line.clear();
  phase = 0.0;
}

void Chorus::configure(float rate, float depthKnob, float lag, float blendKnob, float sr) {
  inc = chorusRateHz(static_cast<double>(rate)) / static_cast<double>(sr);
  const float b = (5.0f + 15.0f * lag) * 0.001f;
  baseL = b * sr;
  baseR = 1.3f * b * sr;
  depth = 0.004f * depthKnob * sr;
  blend = blendKnob;
}

void Chorus::processBlock(float* l, float* r, const float* e, int n) {
  // A chunk writes its frames first and then reads: every read reaches at least two samples back,
  // so frame k sees only frames before it, as long as the farthest read and the chunk's writes
  // together stay inside the ring (a line sized for another rate may not: then frame by frame).
  const float farthest = std::max(baseL, baseR) + std::fabs(depth);
  const bool fits = farthest + static_cast<float>(kMaxChunk + 4) < static_cast<float>(line.capacity());
  for (int base = 0; base < n; base += kMaxChunk) {
    const int len = std::min(kMaxChunk, n - base);
    float* cl = l + base;
    float* cr = r + base;
    const float* ce = e + base;
    if (!fits) {
      for (int j = 0; j < len; ++j)
        if (ce[j] > kSilentEngage) {
          const Stereo y = process(cl[j], cr[j]);
          cl[j] = cl[j] + ce[j] * (y.l - cl[j]);
          cr[j] = cr[j] + ce[j] * (y.r - cr[j]);
        }
    } else if (len == kMaxChunk && allAboveSilent(ce)) {
      blendChunk(cl, cr, ce, len);  // the usual chunk: every frame sounds
    } else {
      // The frames above the silent amount, gathered.
      int at[kMaxChunk];
      alignas(16) float xl[kMaxChunk] = {}, xr[kMaxChunk] = {}, g[kMaxChunk] = {};
      int m = 0;
      for (int j = 0; j < len; ++j) {
        at[m] = j;
        xl[m] = cl[j];
        xr[m] = cr[j];
        g[m] = ce[j];
        m += ce[j] > kSilentEngage ? 1 : 0;
      }
      if (m == 0) continue;
      blendChunk(xl, xr, g, m);
      for (int k = 0; k < m; ++k) {
        cl[at[k]] = xl[k];
        cr[at[k]] = xr[k];
      }
    }
  }
}

void Chorus::blendChunk(float* l, float* r, const float* g, int m) {
  const float* buf = line.buffer.data();
  const int32_t mask = line.mask;
  const float maxD = static_cast<float>(mask - 1);
  alignas(16) float mid[kMaxChunk], sweep[kMaxChunk] = {};
  for (int k = 0; k < kMaxChunk; k += 4) store4(mid + k, (load4(l + k) + load4(r + k)) * 0.5f);
  const int32_t w0 = line.writePos;
  line.writeBlock(mid, m);
  double ph = phase;
  for (int k = 0; k < m; ++k) {
    ph = advancePhase(ph, inc);
    sweep[k] = static_cast<float>(ph);
  }
  phase = ph;
  for (int k = 0; k < m; k += 4) {
    const V4 s = sin2piApprox(load4(sweep + k)) * depth;
    const V4 dL = baseL + s, dR = baseR - s;
    // FracDelayLine::offset of distances of at least 2, and the reads with the write position
    // just past frame k's own write.
    const V4 cL = dL > 2.0f ? (dL > maxD ? splat4(maxD) : dL) : splat4(2.0f);
    const V4 cR = dR > 2.0f ? (dR > maxD ? splat4(maxD) : dR) : splat4(2.0f);
    const I4 wholeL = __builtin_convertvector(cL, I4), wholeR = __builtin_convertvector(cR, I4);
    const V4 tL = 1.0f - (cL - __builtin_convertvector(wholeL, V4));
    const V4 tR = 1.0f - (cR - __builtin_convertvector(wholeR, V4));
    const V4 wL = lerpReads(buf, mask, w0 + k, wholeL, tL);
    const V4 wR = lerpReads(buf, mask, w0 + k, wholeR, tR);
    const V4 x = load4(l + k), y = load4(r + k), amount = load4(g + k);
    const V4 outL = blend * wL + (1.0f - blend) * x;
    const V4 outR = blend * wR + (1.0f - blend) * y;
    store4(l + k, x + amount * (outL - x));
    store4(r + k, y + amount * (outR - y));
  }
}

}  // namespace k72

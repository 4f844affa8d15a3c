// Schroeder all-pass section over a fractional delay line.
#pragma once

#include <cstdint>

#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"
#include "src/dsp/Simd.h"

namespace k72 {

struct AllpassDelay {
  FracDelayLine line;
  float delaySamples = 1.0f;
  float g = 0.5f;

  void prepare(int32_t minSamples) { line.prepare(minSamples); }

  float process(float x) {
    const float r = line.read(delaySamples);
    const float v = x + g * r;
    line.write(v);
    return r - g * v;
  }

  float operator()(float x) { return process(x); }

  // n <= kMaxChunk samples in place (x holds n rounded up to 4 floats), the same as n calls of
  // process. When the delay reaches back past the chunk, every read comes before the chunk's
  // writes and the section runs four samples at a time.
  void processBlock(float* x, int n) {
    const FracDelayLine::Offset o = line.offset(delaySamples);
    if (o.back > n) {
      float r[kMaxChunk + 4], v[kMaxChunk + 4];  // readBlock fills n rounded up to 4
      line.readBlock(o, r, n);
      const V4 gv = splat4(g);
      for (int j = 0; j < n; j += 4) {
        const V4 rj = load4(r + j);
        const V4 vj = load4(x + j) + gv * rj;
        store4(v + j, vj);
        store4(x + j, rj - gv * vj);
      }
      line.writeBlock(v, n);
      return;
    }
    for (int j = 0; j < n; ++j) {
      const float r = line.read(o);
      const float v = x[j] + g * r;
      line.write(v);
      x[j] = r - g * v;
    }
  }

  void clear() { line.clear(); }
};

}  // namespace k72

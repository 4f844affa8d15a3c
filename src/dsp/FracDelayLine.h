// Power-of-two ring buffer with linearly interpolated fractional reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/dsp/Simd.h"

namespace k72 {

struct FracDelayLine {
  std::vector<float> buffer;
  int32_t writePos = 0;
  int32_t mask = 0;

  // Allocates a zeroed ring of at least minSamples (rounded up to a power of two, at least 4).
  // Called at prepare time only; never from process.
  void prepare(int32_t minSamples) {
    int32_t n = 4;
    while (n < minSamples && n < (1 << 30)) n <<= 1;
    buffer.assign(static_cast<std::size_t>(n), 0.0f);
    mask = n - 1;
    writePos = 0;
  }

  int32_t capacity() const { return mask + 1; }

  void write(float x) {
    buffer[static_cast<std::size_t>(writePos)] = x;
    writePos = (writePos + 1) & mask;
  }

  // A read distance split once, for a delay that stays put over many samples.
  struct Offset {
    int32_t back;  // whole samples + 1
    float t;       // weight of the nearer sample
  };

  // d clamped to [1, N - 2] (NaN reads as 1). Integer and fractional parts are split before the
  // subtraction from the write position, so long lines keep full fractional precision.
  Offset offset(float d) const {
    const float maxD = static_cast<float>(mask - 1);
    if (!(d >= 1.0f)) d = 1.0f;
    if (d > maxD) d = maxD;
    const int32_t whole = static_cast<int32_t>(d);
    return {whole + 1, 1.0f - (d - static_cast<float>(whole))};
  }

  // As read(o) would with the write position at w (block paths read ahead of their writes).
  // p = w - d lies between i = w - whole - 1 and i + 1, at t from i.
  float readFrom(int32_t w, Offset o) const {
    const int32_t i = w - o.back;
    return (1.0f - o.t) * buffer[static_cast<std::size_t>(i & mask)] +
           o.t * buffer[static_cast<std::size_t>((i + 1) & mask)];
  }

  float read(Offset o) const { return readFrom(writePos, o); }

  // The sample d samples behind the write position; d = 1 after a write is the sample just written.
  float read(float d) const { return read(offset(d)); }

  // out[j] = readFrom(w + j, o) for j < n: with w = writePos, as if sample j read just before
  // its own write. out holds at least n rounded up to 4 floats, and all of them are filled. Within
  // one turn of the ring the reads go four at a time.
  void readBlock(Offset o, float* out, int n, int32_t w) const {
    const int32_t i0 = (w - o.back) & mask;
    const int32_t n4 = (n + 3) & ~3;
    if (i0 + n4 + 1 <= mask + 1) {
      const float* b = buffer.data() + i0;
      const V4 near = splat4(o.t), far = splat4(1.0f - o.t);
      for (int j = 0; j < n4; j += 4) store4(out + j, far * load4(b + j) + near * load4(b + j + 1));
    } else {
      for (int j = 0; j < n4; ++j) out[j] = readFrom(w + j, o);
    }
  }

  void readBlock(Offset o, float* out, int n) const { readBlock(o, out, n, writePos); }

  // y[j] += sign * (the sample exactly d behind position w + j), for j < n (d in [1, N - 1]);
  // y holds n rounded up to 4 floats.
  void addTaps(int32_t d, float sign, float* y, int n, int32_t w) const {
    const int32_t i0 = (w - d) & mask;
    const int32_t n4 = (n + 3) & ~3;
    if (i0 + n4 <= mask + 1) {
      const float* b = buffer.data() + i0;
      const V4 s = splat4(sign);
      for (int j = 0; j < n4; j += 4) store4(y + j, load4(y + j) + s * load4(b + j));
    } else {
      for (int j = 0; j < n; ++j) y[j] += sign * buffer[static_cast<std::size_t>((w + j - d) & mask)];
    }
  }

  // write(v[j]) for j < n. Within one turn of the ring the writes go four at a time (v holds n
  // rounded up to 4 floats; only n are written).
  void writeBlock(const float* v, int n) {
    float* b = buffer.data() + writePos;
    if (writePos + n <= mask + 1) {
      int j = 0;
      for (; j + 4 <= n; j += 4) store4(b + j, load4(v + j));
      for (; j < n; ++j) b[j] = v[j];
    } else {
      for (int j = 0; j < n; ++j) buffer[static_cast<std::size_t>((writePos + j) & mask)] = v[j];
    }
    writePos = (writePos + n) & mask;
  }

  // The sample exactly n samples behind (n in [1, N - 1]), no interpolation.
  float tap(int32_t n) const { return buffer[static_cast<std::size_t>((writePos - n) & mask)]; }

  void clear() {
    for (float& s : buffer) s = 0.0f;
    writePos = 0;
  }
};

// The interpolated reads of four consecutive frames (FracDelayLine::readFrom lane by lane) from a
// ring of mask + 1 floats: (1 - t) * buf[i] + t * buf[i + 1] around the ring, i = first + lane -
// whole. Where the four share their whole delay and stay clear of the ring's end, both rows are
// plain four-float loads.
[[gnu::always_inline]] inline V4 lerpReads(const float* buf, int32_t mask, int32_t first, I4 whole, V4 t) {
  V4 near, far;
  const int32_t i0 = (first - whole[0]) & mask;
  if (allLanes(whole == whole[0]) && i0 + 5 <= mask + 1) {
    near = load4(buf + i0);
    far = load4(buf + i0 + 1);
  } else {
    for (int q = 0; q < 4; ++q) {
      const int32_t i = first + q - whole[q];
      near[q] = buf[i & mask];
      far[q] = buf[(i + 1) & mask];
    }
  }
  return (1.0f - t) * near + t * far;
}

}  // namespace k72

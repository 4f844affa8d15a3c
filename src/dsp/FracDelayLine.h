// Power-of-two ring buffer with linearly interpolated fractional reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

    // The sample d samples behind the write position, d clamped to [1, N - 2] (NaN reads as 1).
    // d = 1 after a write is the sample just written. Integer and fractional parts are split before
    // the subtraction so long lines keep full fractional precision.
    float read(float d) const {
        const float maxD = static_cast<float>(mask - 1);
        if (!(d >= 1.0f)) d = 1.0f;
        if (d > maxD) d = maxD;
        const int32_t whole = static_cast<int32_t>(d);
        const float frac = d - static_cast<float>(whole);
        // p = writePos - d lies between i = writePos - whole - 1 and i + 1, at t = 1 - frac from i.
        const int32_t i = writePos - whole - 1;
        const float t = 1.0f - frac;
        return (1.0f - t) * buffer[static_cast<std::size_t>(i & mask)] + t * buffer[static_cast<std::size_t>((i + 1) & mask)];
    }

    // The sample exactly n samples behind (n in [1, N - 1]), no interpolation.
    float tap(int32_t n) const { return buffer[static_cast<std::size_t>((writePos - n) & mask)]; }

    void clear() {
        for (float& s : buffer) s = 0.0f;
        writePos = 0;
    }
};

} // namespace k72

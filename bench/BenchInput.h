// The benchmarks' shared input: two seconds of a decaying plucked chord at 48 kHz.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace k72bench {

inline constexpr float kRate = 48000.0f;

// Two seconds of a decaying plucked chord (G3 with its octave and fifth above), looped by the caller.
inline std::vector<float> guitarInput() {
  std::vector<float> in(static_cast<std::size_t>(2 * kRate));
  for (std::size_t i = 0; i < in.size(); ++i) {
    const float t = static_cast<float>(i % 24000) / kRate;
    const float tt = static_cast<float>(i) / kRate;
    in[i] = 0.3f * std::exp(-3.0f * t) *
            (std::sin(6.2831853f * 196.0f * tt) + 0.5f * std::sin(6.2831853f * 392.0f * tt) +
             0.25f * std::sin(6.2831853f * 587.0f * tt));
  }
  return in;
}

}  // namespace k72bench

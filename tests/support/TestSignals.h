// Test signals shared by the DSP and audio-unit tests: repeatable white noise from a seed.
#pragma once

#include <cstdint>
#include <vector>

namespace k72test {

// n samples of white noise, uniform in [-level, level), from a linear congruential generator:
// the same seed always gives the same bits, on every machine.
inline std::vector<float> noise(int n, std::uint32_t seed, float level = 0.5f) {
  std::vector<float> v(n > 0 ? static_cast<std::size_t>(n) : 0u);
  for (float& s : v) {
    seed = seed * 1664525u + 1013904223u;
    s = level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return v;
}

}  // namespace k72test

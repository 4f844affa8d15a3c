// The engine backend's input ring: a buffer of input samples with its read and write positions and
// the counters of samples lost at either end. Inside the audio unit nothing fills it; the status
// strip shows its counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace k72 {

struct InputRing {
  static constexpr std::size_t capacity = 16384;

  std::vector<float> buffer = std::vector<float>(capacity, 0.0f);
  std::int64_t head = 0;
  std::int64_t tail = 0;
  bool primed = false;
  std::int64_t underruns = 0;
  std::int64_t overruns = 0;
};

}  // namespace k72

// The buffers a render call reads and writes: one float buffer per channel, memory owned by the caller.
#pragma once

#include <array>
#include <cstdint>

namespace au {

// One channel's samples. A null data pointer asks the callee to supply memory (processing in place).
struct AudioBuffer {
  std::uint32_t numberChannels = 1;
  std::uint32_t dataByteSize = 0;
  float* data = nullptr;
};

// Up to `capacity` buffers; only the first numberBuffers count.
struct AudioBufferList {
  static constexpr std::uint32_t capacity = 8;

  std::uint32_t numberBuffers = 0;
  std::array<AudioBuffer, capacity> buffers{};
};

}  // namespace au

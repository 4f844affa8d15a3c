// A block of float sample memory in a given format, with a buffer list that points into it.
#pragma once

#include "platform/au/AudioBufferList.h"
#include "platform/au/AudioFormat.h"

#include <cstdint>
#include <vector>

namespace au {

class PCMBuffer {
 public:
  // Throws Error(formatNotSupported) for an invalid format. The memory starts zeroed.
  PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity);

  PCMBuffer(const PCMBuffer&) = delete;
  PCMBuffer& operator=(const PCMBuffer&) = delete;

  const AudioFormat& format() const { return format_; }
  std::uint32_t frameCapacity() const { return frameCapacity_; }
  float* channel(std::uint32_t index) { return samples_.data() + std::size_t(index) * frameCapacity_; }

  // The list of this buffer's channels. A callee may have repointed or resized its buffers;
  // resetBufferList puts them back on this memory with frameCount frames each (at most the capacity).
  AudioBufferList& audioBufferList() { return list_; }
  void resetBufferList(std::uint32_t frameCount);

 private:
  AudioFormat format_;
  std::uint32_t frameCapacity_;
  std::vector<float> samples_;
  AudioBufferList list_;
};

}  // namespace au

// Sample memory and its buffer list.
#include "platform/au/PCMBuffer.h"

#include "platform/au/Status.h"

#include <algorithm>

namespace au {

// Lays the channels end to end in one vector, frameCapacity samples apart, and points one list
// entry at each. With 2 channels of 512 frames, channel 1 starts at sample 512.
PCMBuffer::PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity) {
  if (!format.isValid()) throw Error(status::formatNotSupported, "unsupported buffer format");
  samples_.assign(std::size_t(format.channelCount) * frameCapacity, 0.0f);
  resetBufferList(frameCapacity);
}

void PCMBuffer::resetBufferList(std::uint32_t frameCount) {
  const std::uint32_t frames = std::min(frameCount, frameCapacity_);
  // Fits the list's fixed array because a valid format has at most 8 channels, which is also its
  // capacity.
  list_.numberBuffers = format_.channelCount;
  for (std::uint32_t i = 0; i < format_.channelCount; ++i) {
    list_.buffers[i].numberChannels = 1;
    list_.buffers[i].dataByteSize = frames * AudioFormat::bytesPerSample;
    list_.buffers[i].data = channel(i);
  }
}

}  // namespace au

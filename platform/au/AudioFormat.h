// The one sample format the core renders: 32-bit float, one buffer per channel, at a sample rate.
#pragma once

#include <cstdint>

namespace au {

struct AudioFormat {
  static constexpr std::uint32_t maxChannels = 8;
  static constexpr std::uint32_t bytesPerSample = 4;

  double sampleRate = 48000.0;
  std::uint32_t channelCount = 2;

  // A finite positive rate and 1 to maxChannels channels.
  bool isValid() const;

  bool operator==(const AudioFormat&) const = default;
};

}  // namespace au

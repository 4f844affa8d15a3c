// Validity of a sample format.
#include "platform/au/AudioFormat.h"

#include <cmath>

namespace au {

bool AudioFormat::isValid() const {
  return std::isfinite(sampleRate) && sampleRate > 0.0 && channelCount >= 1 && channelCount <= maxChannels;
}

}  // namespace au

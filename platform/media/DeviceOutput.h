// Sound files on the default audio device, through RtAudio: the standalone player's output for take previews.
#pragma once

#include <memory>

#include "platform/media/AudioOutput.h"

namespace media {

// The default audio device. Files play at their own rate, a mono file on both sides; at most the first
// `maxDeviceSeconds` of a file are played. A file that cannot be read or a device that does not open
// gives no playback.
std::shared_ptr<AudioOutput> makeDeviceOutput();
inline constexpr double maxDeviceSeconds = 600.0;

}  // namespace media

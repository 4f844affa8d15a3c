// Files played on the default audio device through RtAudio.
#include "platform/media/DeviceOutput.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/media/SoundFile.h"

namespace media {

namespace {

// One file, read whole (as stereo) before the stream opens, played by RtAudio's callback thread.
class DevicePlayback final : public AudioPlayback {
 public:
  DevicePlayback(std::vector<float> stereo, std::function<void()> finished)
      : samples_(std::move(stereo)), finished_(std::move(finished)) {}

  ~DevicePlayback() override {
    try {
      if (dac_.isStreamRunning()) dac_.abortStream();
      if (dac_.isStreamOpen()) dac_.closeStream();
    } catch (const RtAudioError&) {
    }
  }

  bool open(unsigned int rate) {
    try {
      dac_.showWarnings(false);
      if (dac_.getDeviceCount() == 0) return false;
      RtAudio::StreamParameters out;
      out.deviceId = dac_.getDefaultOutputDevice();
      out.nChannels = 2;
      unsigned int frames = 512;
      dac_.openStream(&out, nullptr, RTAUDIO_FLOAT32, rate, &frames, &DevicePlayback::callback, this);
      dac_.startStream();
      return true;
    } catch (const RtAudioError&) {
      return false;
    }
  }

 private:
  static int callback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus, void* user) {
    auto* self = static_cast<DevicePlayback*>(user);
    auto* out = static_cast<float*>(output);
    const std::size_t total = self->samples_.size() / 2;
    const std::size_t n = std::min<std::size_t>(frames, total - self->position_);
    std::memcpy(out, self->samples_.data() + 2 * self->position_, n * 2 * sizeof(float));
    std::fill(out + 2 * n, out + 2 * std::size_t(frames), 0.0f);
    self->position_ += n;
    if (self->position_ < total) return 0;
    if (!self->reported_.exchange(true) && self->finished_) self->finished_();
    return 1;  // stop after the device has played what it holds
  }

  RtAudio dac_;
  std::vector<float> samples_;
  std::size_t position_ = 0;
  std::function<void()> finished_;
  std::atomic<bool> reported_{false};
};

class DeviceOutput final : public AudioOutput {
 public:
  std::unique_ptr<AudioPlayback> start(const std::filesystem::path& file, std::function<void()> finished) override {
    const auto info = soundInfo(file);
    if (!info || info->channels <= 0 || !(info->sampleRate >= 1000.0 && info->sampleRate <= 384000.0)) return nullptr;
    const auto cap = static_cast<std::int64_t>(maxDeviceSeconds * info->sampleRate);
    const auto sound = readSound(file, cap);
    if (!sound || sound->frames() == 0) return nullptr;
    const std::int64_t frames = sound->frames();
    const int ch = sound->channels;
    std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t f = 0; f < frames; ++f) {
      const float* in = sound->samples.data() + f * ch;
      stereo[2 * f] = in[0];
      stereo[2 * f + 1] = ch > 1 ? in[1] : in[0];
    }
    auto playback = std::make_unique<DevicePlayback>(std::move(stereo), std::move(finished));
    if (!playback->open(static_cast<unsigned int>(std::lround(info->sampleRate)))) return nullptr;
    return playback;
  }
};

}  // namespace

std::shared_ptr<AudioOutput> makeDeviceOutput() { return std::make_shared<DeviceOutput>(); }

}  // namespace media

// Files played on the default audio device through RtAudio.
#include "platform/media/DeviceOutput.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/SoundFile.h"

namespace media {

namespace {

using Clock = std::chrono::steady_clock;

// A stream on the device and what its callback reads. On JACK, RtAudio ends a stream on threads of its own: after
// the callback asked for the end, and when the server goes away (it then closes the stream itself). So a JACK
// stream is never stopped from here, nor closed while RtAudio may still act on it: when its playback goes, the
// callback plays silence and ends it, and the stream is parked for RtAudio's threads to finish with.
struct Stream {
  RtAudio dac;
  bool jack = false;
  std::vector<float> samples;  // interleaved stereo
  std::size_t position = 0;
  std::function<void()> finished;
  std::atomic<bool> reported{false};
  std::atomic<bool> ending{false};     // the playback went: the callback plays silence and no longer reads the file
  std::atomic<bool> rendering{false};  // the callback reads the file
  std::atomic<bool> silenced{false};   // JACK: the ports had their last, silent period
};

// The JACK streams whose playbacks went, with when each was parked. Never destroyed: RtAudio's threads may still
// use a parked stream while the process's exit handlers run. A stream that has not run for a while (long enough
// for any of RtAudio's threads to be done with it) is closed and freed when a later playback starts.
class Parking {
 public:
  void park(std::unique_ptr<Stream> stream) {
    std::lock_guard lock(mutex_);
    parked_.push_back({std::move(stream), Clock::now()});
  }

  void sweep() {
    std::vector<std::unique_ptr<Stream>> done;
    {
      std::lock_guard lock(mutex_);
      const auto before = Clock::now() - std::chrono::seconds(2);
      for (auto it = parked_.begin(); it != parked_.end();) {
        if (it->since < before && !it->stream->dac.isStreamRunning()) {
          done.push_back(std::move(it->stream));
          it = parked_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& stream : done) {
      try {
        if (stream->dac.isStreamOpen()) stream->dac.closeStream();
      } catch (const RtAudioError&) {
      }
    }
  }

 private:
  struct Parked {
    std::unique_ptr<Stream> stream;
    Clock::time_point since;
  };
  std::mutex mutex_;
  std::vector<Parked> parked_;
};

Parking& parking() {
  static Parking& p = *new Parking;
  return p;
}

// One file, read whole (as stereo) before the stream opens, played by RtAudio's callback thread.
class DevicePlayback final : public AudioPlayback {
 public:
  DevicePlayback(std::vector<float> stereo, std::function<void()> finished) : stream_(std::make_unique<Stream>()) {
    stream_->samples = std::move(stereo);
    stream_->finished = std::move(finished);
  }

  ~DevicePlayback() override {
    Stream& s = *stream_;
    // The callback announces that it reads the file before it looks at `ending`, and this looks at `rendering`
    // after announcing the end: once no read is in flight, none follows. A read is short.
    s.ending.store(true);
    while (s.rendering.load()) std::this_thread::yield();
    s.samples = {};
    s.finished = nullptr;
    if (s.jack) {
      parking().park(std::move(stream_));
      return;
    }
    try {
      if (s.dac.isStreamRunning()) s.dac.abortStream();
      if (s.dac.isStreamOpen()) s.dac.closeStream();
    } catch (const RtAudioError&) {
    }
  }

  bool open(unsigned int rate) {
    Stream& s = *stream_;
    try {
      s.dac.showWarnings(false);
      if (s.dac.getDeviceCount() == 0) return false;
      s.jack = s.dac.getCurrentApi() == RtAudio::UNIX_JACK;
      RtAudio::StreamParameters out;
      out.deviceId = s.dac.getDefaultOutputDevice();
      out.nChannels = 2;
      unsigned int frames = 512;
      s.dac.openStream(&out, nullptr, RTAUDIO_FLOAT32, rate, &frames, &DevicePlayback::callback, &s);
      s.dac.startStream();
      return true;
    } catch (const RtAudioError&) {
      return false;
    }
  }

 private:
  static int callback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus, void* user) {
    auto* s = static_cast<Stream*>(user);
    auto* out = static_cast<float*>(output);
    s->rendering.store(true);
    if (s->ending.load()) {
      s->rendering.store(false);
      std::fill(out, out + 2 * std::size_t(frames), 0.0f);
      // JACK: this period's silence reaches the ports, then the stream ends (RtAudio leaves a stream's ports as
      // they were when it ends it from the callback).
      if (!s->jack || !s->silenced.exchange(true)) return 0;
      return 2;
    }
    const std::size_t total = s->samples.size() / 2;
    const std::size_t n = std::min<std::size_t>(frames, total - s->position);
    std::memcpy(out, s->samples.data() + 2 * s->position, n * 2 * sizeof(float));
    std::fill(out + 2 * n, out + 2 * std::size_t(frames), 0.0f);
    s->position += n;
    const bool more = s->position < total;
    if (!more && !s->reported.exchange(true) && s->finished) s->finished();
    s->rendering.store(false);
    return more ? 0 : 1;  // at the end, stop after the device has played what it holds
  }

  std::unique_ptr<Stream> stream_;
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
    parking().sweep();
    auto playback = std::make_unique<DevicePlayback>(std::move(stereo), std::move(finished));
    if (!playback->open(static_cast<unsigned int>(std::lround(info->sampleRate)))) return nullptr;
    return playback;
  }
};

}  // namespace

std::shared_ptr<AudioOutput> makeDeviceOutput() { return std::make_shared<DeviceOutput>(); }

}  // namespace media

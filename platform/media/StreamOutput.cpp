// Files mixed into a running stream. The stream's thread reaches the playing file through one atomic pointer and
// says while it reads it; whoever takes a file away waits until that read is over before the file is freed.
#include "platform/media/StreamOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/media/Resampler.h"
#include "platform/media/SoundFile.h"

namespace media {

namespace {

// Frames converted at a time when a file's rate is not the stream's.
constexpr std::int64_t kStepFrames = 1024;

// What the main thread's checks need to know of one playback, shared with them.
struct FinishWatch {
  std::atomic<bool> ended{false};  // the stream has played the file's end
  std::atomic<bool> gone{false};   // the playback was stopped: no finish call
  std::function<void()> finished;
};

// Looks again in a moment, until the end was played or the playback went.
void watchForEnd(fnd::Executor& main, std::shared_ptr<FinishWatch> watch) {
  main.postAfter(StreamOutput::finishCheckSeconds, [&main, watch] {
    if (watch->gone.load()) return;
    if (!watch->ended.load()) return watchForEnd(main, watch);
    if (auto finished = std::move(watch->finished)) finished();
  });
}

}  // namespace

struct StreamOutput::Clip {
  std::vector<float> samples;  // interleaved stereo at the file's rate
  std::int64_t frames = 0;
  std::int64_t position = 0;                // frames of the file taken so far (the stream's thread)
  std::unique_ptr<Resampler> resampler;     // when the file's rate is not the stream's
  std::vector<float> converted;             // one step of converted frames
  std::shared_ptr<FinishWatch> watch;
  bool ended = false;  // the stream's thread

  // Takes up to `frames` frames at the stream's rate; how many it gave (fewer only at the end).
  unsigned take(unsigned wanted, const float*& from) {
    if (!resampler) {
      const auto n = static_cast<unsigned>(std::min<std::int64_t>(wanted, frames - position));
      from = samples.data() + 2 * position;
      position += n;
      return n;
    }
    const auto room = std::min<std::int64_t>(wanted, kStepFrames);
    // The whole rest of the file is at hand, so every call says the input ends with it: the converter then
    // flushes its tail once the rest is used up.
    for (int tries = 0; tries < 8; ++tries) {
      const auto result = resampler->process(samples.data() + 2 * position, frames - position, converted.data(), room,
                                             true);
      if (!result) return 0;
      position += result->used;
      if (result->produced > 0) {
        from = converted.data();
        return static_cast<unsigned>(result->produced);
      }
      if (result->used == 0) return 0;
    }
    return 0;
  }
};

struct StreamOutput::Slot {
  std::atomic<Clip*> playing{nullptr};
  std::atomic<bool> mixing{false};  // the stream's thread reads `playing`'s clip

  // Puts `clip` (or none) in the place of what plays, or, given `only`, in that clip's place only if it still
  // plays. Once this returns, the stream's thread reads no clip that was in place before the call.
  // False when a mix seemed to last for good: its thread was ended in the middle of it (as a JACK client's
  // thread is when its server goes away), and the clip it read must not be freed in case it was not.
  bool replace(Clip* clip, Clip* only = nullptr) {
    if (only != nullptr) {
      playing.compare_exchange_strong(only, clip);
    } else {
      playing.exchange(clip);
    }
    // The stream's thread says it mixes before it looks at `playing`, and this looks at `mixing` after the
    // change: once no mix is in flight, none that began before the change is left. A mix is short.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (mixing.load()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::yield();
    }
    return true;
  }
};

class StreamOutput::Playback final : public AudioPlayback {
 public:
  Playback(std::shared_ptr<Slot> slot, std::unique_ptr<Clip> clip) : slot_(std::move(slot)), clip_(std::move(clip)) {
    slot_->replace(clip_.get());
  }
  ~Playback() override {
    clip_->watch->gone.store(true);
    if (!slot_->replace(nullptr, clip_.get())) static_cast<void>(clip_.release());
  }

 private:
  std::shared_ptr<Slot> slot_;
  std::unique_ptr<Clip> clip_;
};

StreamOutput::StreamOutput(fnd::Executor& main) : main_(main), slot_(std::make_shared<Slot>()) {}

StreamOutput::~StreamOutput() = default;

void StreamOutput::setRate(double rate) { rate_ = std::isfinite(rate) && rate > 0 ? rate : 0; }

std::unique_ptr<AudioPlayback> StreamOutput::start(const std::filesystem::path& file, std::function<void()> finished) {
  if (rate_ <= 0) return nullptr;
  const auto info = soundInfo(file);
  if (!info || info->channels <= 0 || !(info->sampleRate >= 1000.0 && info->sampleRate <= 384000.0)) return nullptr;
  const auto sound = readSound(file, static_cast<std::int64_t>(maxStreamSeconds * info->sampleRate));
  if (!sound || sound->frames() == 0) return nullptr;
  auto clip = std::make_unique<Clip>();
  clip->frames = sound->frames();
  clip->samples.resize(static_cast<std::size_t>(clip->frames) * 2);
  const int ch = sound->channels;
  for (std::int64_t f = 0; f < clip->frames; ++f) {
    const float* in = sound->samples.data() + f * ch;
    clip->samples[2 * f] = in[0];
    clip->samples[2 * f + 1] = ch > 1 ? in[1] : in[0];
  }
  if (std::abs(info->sampleRate - rate_) > 1e-6) {
    clip->resampler = std::make_unique<Resampler>(2, info->sampleRate, rate_);
    if (!clip->resampler->valid()) return nullptr;
    clip->converted.resize(2 * kStepFrames);
  }
  clip->watch = std::make_shared<FinishWatch>();
  clip->watch->finished = std::move(finished);
  watchForEnd(main_, clip->watch);
  return std::make_unique<Playback>(slot_, std::move(clip));
}

void StreamOutput::mix(float* const* outputs, unsigned channels, unsigned frames) {
  Slot& slot = *slot_;
  slot.mixing.store(true);
  Clip* clip = slot.playing.load();
  if (clip != nullptr && !clip->ended && channels > 0) {
    unsigned done = 0;
    while (done < frames) {
      const float* from = nullptr;
      const unsigned n = clip->take(frames - done, from);
      if (n == 0) break;
      for (unsigned i = 0; i < n; ++i) {
        const float l = from[2 * i], r = from[2 * i + 1];
        if (channels == 1) {
          outputs[0][done + i] += 0.5f * (l + r);
        } else {
          outputs[0][done + i] += l;
          outputs[1][done + i] += r;
        }
      }
      done += n;
    }
    if (done < frames) {
      clip->ended = true;
      clip->watch->ended.store(true);
    }
  }
  slot.mixing.store(false);
}

}  // namespace media

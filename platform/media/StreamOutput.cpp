// Files streamed into a running stream. A reader tops up each playing file's ring of converted frames; the stream's
// thread reaches the playing file through one atomic pointer and says while it reads it, and whoever takes a file
// away waits until that read is over before the file may be freed.
#include "platform/media/StreamOutput.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/media/Resampler.h"
#include "platform/media/SoundFile.h"
#include "platform/media/SpscRing.h"

namespace media {

namespace {

// Frames of the file read at a time, and frames put on the ring at a time.
constexpr std::int64_t kReadFrames = 4096;
constexpr std::int64_t kStepFrames = 1024;
// The ring is sized for rates up to this; a stream beyond it holds less than `aheadSeconds`.
constexpr double kMaxRingRate = 768000.0;

using Frame = std::array<float, 2>;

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

std::size_t framesFor(double seconds, double rate) {
  return static_cast<std::size_t>(std::max(1.0, std::ceil(seconds * std::min(rate, kMaxRingRate))));
}

}  // namespace

struct StreamOutput::Clip {
  Clip(std::unique_ptr<SoundReader> reader, double rate)
      : file(std::move(reader)),
        block(static_cast<std::size_t>(kReadFrames * file->info().channels)),
        input(2 * kReadFrames),
        ring(framesFor(aheadSeconds, rate)),
        resumeFrames(std::min(framesFor(resumeSeconds, rate), ring.capacity())) {}

  // ---- the reader's side (one fill at a time)
  std::unique_ptr<SoundReader> file;
  std::unique_ptr<Resampler> resampler;  // when the file's rate is not the stream's
  std::vector<float> block;              // one block as read, in the file's channels
  std::vector<float> input;              // that block as stereo, from `inputAt` not yet taken
  std::int64_t inputAt = 0;
  std::int64_t inputFrames = 0;
  bool fileEnded = false;
  std::vector<float> converted;  // one step of converted frames

  // ---- between the reader and the stream's thread
  SpscRing<Frame> ring;
  const std::size_t resumeFrames;
  std::atomic<bool> complete{false};  // the file's last frame is on the ring
  std::atomic<bool> dropped{false};   // the playback went: nothing more is read

  // ---- the stream's thread
  bool flowing = false;  // the ring held enough to play from, and has not run dry since
  bool ended = false;
  std::shared_ptr<FinishWatch> watch;

  // The reader: tops the ring up. False once nothing more will be read (the file is all on the ring, or the
  // playback went).
  bool fill() {
    while (!complete.load(std::memory_order_relaxed) && !dropped.load(std::memory_order_relaxed)) {
      const std::size_t room = ring.capacity() - ring.size();
      if (room == 0) return true;
      if (!putStep(std::min<std::int64_t>(kStepFrames, static_cast<std::int64_t>(room))))
        complete.store(true, std::memory_order_release);
    }
    return false;
  }

  // Puts up to `most` frames on the ring; false once the file has given all it will.
  bool putStep(std::int64_t most) {
    if (inputAt == inputFrames && !fileEnded) readBlock();
    if (!resampler) {
      const std::int64_t n = std::min(most, inputFrames - inputAt);
      put(input.data() + 2 * inputAt, n);
      inputAt += n;
      return n > 0;
    }
    // The converter is told the input ends only once the file has: it then flushes its tail.
    const auto result =
        resampler->process(input.data() + 2 * inputAt, inputFrames - inputAt, converted.data(), most, fileEnded);
    if (!result) return false;
    inputAt += result->used;
    put(converted.data(), result->produced);
    // Nothing taken and nothing given: the tail is out (or the converter is stuck, which must not loop).
    return result->produced > 0 || result->used > 0 || (!fileEnded && inputAt == inputFrames);
  }

  // The next block of the file, as stereo; a sample that is no number becomes silence.
  void readBlock() {
    inputAt = inputFrames = 0;
    const std::int64_t n = file->read(block.data(), kReadFrames);
    if (n <= 0) {
      fileEnded = true;
      return;
    }
    const int channels = file->info().channels;
    for (std::int64_t f = 0; f < n; ++f) {
      const float* in = block.data() + f * channels;
      const float left = in[0], right = channels > 1 ? in[1] : in[0];
      input[std::size_t(2 * f)] = std::isfinite(left) ? left : 0.0f;
      input[std::size_t(2 * f + 1)] = std::isfinite(right) ? right : 0.0f;
    }
    inputFrames = n;
  }

  void put(const float* frames, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) ring.push(Frame{frames[2 * i], frames[2 * i + 1]});
  }

  // The stream's thread: adds the next `frames` frames to `outputs`. While the ring is dry and the file not all
  // read, the rest is silence; once it holds `resumeFrames` again, the file goes on where it was.
  void mixInto(float* const* outputs, unsigned channels, unsigned frames) {
    if (ended) return;
    if (!flowing) {
      flowing = ring.size() >= resumeFrames || complete.load(std::memory_order_acquire);
      if (!flowing) return;
    }
    for (unsigned i = 0; i < frames; ++i) {
      Frame frame;
      if (!ring.pop(frame)) {
        // The ring is dry: the file's end when the reader had put its last frame there (and that was taken),
        // else the reader fell behind.
        const bool last = complete.load(std::memory_order_acquire);
        if (!last || !ring.pop(frame)) {
          if (last) {
            ended = true;
            watch->ended.store(true);
          } else {
            flowing = false;
          }
          return;
        }
      }
      if (channels == 1) {
        outputs[0][i] += 0.5f * (frame[0] + frame[1]);
      } else {
        outputs[0][i] += frame[0];
        outputs[1][i] += frame[1];
      }
    }
  }
};

struct StreamOutput::Slot {
  std::atomic<Clip*> playing{nullptr};
  std::atomic<bool> mixing{false};  // the stream's thread reads `playing`'s clip
  bool abandoned = false;           // a mix never returned (the main thread)

  // Puts `clip` (or none) in the place of what plays, or, given `only`, in that clip's place only if it still
  // plays. Once this returns, the stream's thread reads no clip that was in place before the call.
  // False when a mix seemed to last for good: its thread was ended in the middle of it (as a JACK client's
  // thread is when its server goes away), and the clip it read must not be freed in case it was not. Once
  // that happened, later calls do not wait for it again.
  bool replace(Clip* clip, Clip* only = nullptr) {
    if (only != nullptr) {
      playing.compare_exchange_strong(only, clip);
    } else {
      playing.exchange(clip);
    }
    if (abandoned) return false;
    // The stream's thread says it mixes before it looks at `playing`, and this looks at `mixing` after the
    // change: once no mix is in flight, none that began before the change is left. A mix is short.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (mixing.load()) {
      if (std::chrono::steady_clock::now() > until) {
        abandoned = true;
        return false;
      }
      std::this_thread::yield();
    }
    return true;
  }
};

class StreamOutput::Playback final : public AudioPlayback {
 public:
  Playback(std::shared_ptr<Slot> slot, std::shared_ptr<Clip> clip) : slot_(std::move(slot)), clip_(std::move(clip)) {
    slot_->replace(clip_.get());
  }
  ~Playback() override {
    clip_->watch->gone.store(true);
    clip_->dropped.store(true);
    // A clip a mix may still read is never freed.
    if (!slot_->replace(nullptr, clip_.get())) static_cast<void>(new std::shared_ptr<Clip>(clip_));
  }

 private:
  std::shared_ptr<Slot> slot_;
  std::shared_ptr<Clip> clip_;
};

void StreamOutput::readAhead(fnd::Executor& reader, std::weak_ptr<Clip> weak, double delay) {
  reader.postAfter(delay, [&reader, weak] {
    const auto clip = weak.lock();
    if (clip && clip->fill()) readAhead(reader, weak, readCheckSeconds);
  });
}

StreamOutput::StreamOutput(fnd::Executor& main)
    : main_(main),
      ownReader_(std::make_unique<fnd::SerialQueue>("k72.preview")),
      reader_(ownReader_.get()),
      slot_(std::make_shared<Slot>()) {}

StreamOutput::StreamOutput(fnd::Executor& main, fnd::Executor& reader)
    : main_(main), reader_(&reader), slot_(std::make_shared<Slot>()) {}

StreamOutput::~StreamOutput() = default;

void StreamOutput::setRate(double rate) { rate_ = std::isfinite(rate) && rate > 0 ? rate : 0; }

std::unique_ptr<AudioPlayback> StreamOutput::start(const std::filesystem::path& file, std::function<void()> finished) {
  if (rate_ <= 0 || stopped_) return nullptr;
  auto reader = SoundReader::open(file);
  if (!reader) return nullptr;
  const SoundInfo info = reader->info();
  if (info.frames <= 0 || !(info.sampleRate >= 1000.0 && info.sampleRate <= 384000.0)) return nullptr;
  auto clip = std::make_shared<Clip>(std::move(reader), rate_);
  if (std::abs(info.sampleRate - rate_) > 1e-6) {
    clip->resampler = std::make_unique<Resampler>(2, info.sampleRate, rate_);
    if (!clip->resampler->valid()) return nullptr;
    clip->converted.resize(2 * kStepFrames);
  }
  clip->watch = std::make_shared<FinishWatch>();
  clip->watch->finished = std::move(finished);
  watchForEnd(main_, clip->watch);
  readAhead(*reader_, std::weak_ptr<Clip>(clip), 0.0);
  return std::make_unique<Playback>(slot_, std::move(clip));
}

void StreamOutput::stop() {
  stopped_ = true;
  // Playbacks go on the main thread only, so what plays now is alive; the reader stops at its next step.
  if (Clip* clip = slot_->playing.load()) clip->dropped.store(true);
  slot_->replace(nullptr);
  if (ownReader_) ownReader_->stop();
}

void StreamOutput::mix(float* const* outputs, unsigned channels, unsigned frames) {
  Slot& slot = *slot_;
  slot.mixing.store(true);
  Clip* clip = slot.playing.load();
  if (clip != nullptr && channels > 0) clip->mixInto(outputs, channels, frames);
  slot.mixing.store(false);
}

}  // namespace media

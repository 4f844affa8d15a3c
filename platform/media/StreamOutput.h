// Sound files played into a running audio stream's output: the standalone player's take previews are mixed into
// what the player sends to its device, so a preview needs no device, stream or JACK client of its own.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/foundation/Executor.h"
#include "platform/media/AudioOutput.h"

namespace media {

// One file at a time: a file started while another plays takes its place. Files play from their beginning, at
// most their first `maxStreamSeconds`, converted to the stream's rate, a mono file on both sides. The finish call
// runs on `main`, which looks a few times a second, while a file plays, whether the stream has played its end.
class StreamOutput final : public AudioOutput {
 public:
  static constexpr double maxStreamSeconds = 600.0;
  static constexpr double finishCheckSeconds = 0.05;

  explicit StreamOutput(fnd::Executor& main);
  ~StreamOutput() override;
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  // Main thread, before the stream runs: the stream's sample rate. Nothing starts until it is known.
  void setRate(double rate);
  // Nothing when the file cannot be read or the stream's rate is not known.
  std::unique_ptr<AudioPlayback> start(const std::filesystem::path& file, std::function<void()> finished) override;

  // The stream's thread: adds what plays to `outputs` (`channels` channels of `frames` frames each; one channel
  // takes the mean of both sides). Allocates nothing, takes no lock, makes no system call.
  void mix(float* const* outputs, unsigned channels, unsigned frames);

 private:
  struct Clip;
  struct Slot;
  class Playback;

  fnd::Executor& main_;
  double rate_ = 0;
  std::shared_ptr<Slot> slot_;  // shared with the playbacks, which may outlive the output
};

}  // namespace media

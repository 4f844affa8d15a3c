// Sound files played into a running audio stream's output: the standalone player's take previews are mixed into
// what the player sends to its device, so a preview needs no device, stream or JACK client of its own.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/foundation/Executor.h"
#include "platform/foundation/Queues.h"
#include "platform/media/AudioOutput.h"

namespace media {

// One file at a time: a file started while another plays takes its place. A file plays whole from its beginning,
// converted to the stream's rate, a mono file on both sides. It is streamed from disk: a reader converts blocks
// ahead of the stream into a ring of `aheadSeconds`, topped up every `readCheckSeconds`, so a file of any length
// starts at once and holds the same small memory. The stream's thread plays what the ring holds; when the reader
// falls behind, the stream plays silence and the file goes on where it was once the ring holds `resumeSeconds`.
// The finish call runs on `main`, which looks a few times a second, while a file plays, whether the stream has
// played its end.
class StreamOutput final : public AudioOutput {
 public:
  static constexpr double finishCheckSeconds = 0.05;
  static constexpr double aheadSeconds = 2.0;
  static constexpr double readCheckSeconds = 0.05;
  static constexpr double resumeSeconds = 0.1;

  // The reader is a thread of the output's own.
  explicit StreamOutput(fnd::Executor& main);
  // The reader runs on `reader` (tests drive it by hand); it must outlive the output.
  StreamOutput(fnd::Executor& main, fnd::Executor& reader);
  ~StreamOutput() override;
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  // Main thread, before the stream runs: the stream's sample rate. Nothing starts until it is known.
  void setRate(double rate);
  // Main thread (where its playbacks end too): opens the file and hands it to the reader; nothing when it cannot be
  // read or the stream's rate is not known.
  std::unique_ptr<AudioPlayback> start(const std::filesystem::path& file, std::function<void()> finished) override;
  // Main thread, once the stream has stopped (the player quitting): what plays stops and the reader's thread ends;
  // nothing starts any more.
  void stop();

  // The stream's thread: adds what plays to `outputs` (`channels` channels of `frames` frames each; one channel
  // takes the mean of both sides). Allocates nothing, takes no lock, makes no system call.
  void mix(float* const* outputs, unsigned channels, unsigned frames);

 private:
  struct Clip;
  struct Slot;
  class Playback;

  // The reader's turns for one clip: after `delay`, then every `readCheckSeconds` until it is all read or gone.
  static void readAhead(fnd::Executor& reader, std::weak_ptr<Clip> clip, double delay);

  fnd::Executor& main_;
  std::unique_ptr<fnd::SerialQueue> ownReader_;  // when the output has a thread of its own
  fnd::Executor* reader_;
  double rate_ = 0;
  bool stopped_ = false;
  std::shared_ptr<Slot> slot_;  // shared with the playbacks, which may outlive the output
};

}  // namespace media

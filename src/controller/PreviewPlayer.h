// Take previews: one sound file at a time on an audio output, with a finish action on the main queue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Executor.h"

namespace k72 {

// One sound file playing; destroying it stops the sound.
class AudioPlayback {
 public:
  virtual ~AudioPlayback() = default;
};

// Where previews sound.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts playing `file` from its beginning; nothing when the file cannot be read or the output
  // does not start. `finished` is called once, on any thread, when the end has been played.
  virtual std::unique_ptr<AudioPlayback> start(const std::filesystem::path& file, std::function<void()> finished) = 0;
};

// The default audio device (through RtAudio). Files play at their own rate, mono on both sides; at
// most the first `maxSeconds` of a file are played.
std::shared_ptr<AudioOutput> makeDeviceOutput();
inline constexpr double maxPreviewSeconds = 600.0;

// An output that makes no sound, for tests: it records what it was asked to play, can refuse to
// start, and finishes a playback when told.
class SilentOutput final : public AudioOutput {
 public:
  std::unique_ptr<AudioPlayback> start(const std::filesystem::path& file, std::function<void()> finished) override;

  bool refuse = false;                         // the next starts fail
  std::vector<std::filesystem::path> started;  // every file started, in order
  // Calls the finish action of the playback started `index`-th (as its device thread would).
  void finish(std::size_t index);
  // How many started playbacks have not been destroyed yet.
  int playing() const { return *playing_; }

 private:
  std::vector<std::function<void()>> finishes_;
  std::shared_ptr<int> playing_ = std::make_shared<int>(0);
};

// Plays one take at a time. All calls on the main thread; the finish action runs there too, only for
// the playback that is current, and only once.
class PreviewPlayer {
 public:
  PreviewPlayer(std::shared_ptr<AudioOutput> output, fnd::Executor& main);
  PreviewPlayer(const PreviewPlayer&) = delete;
  PreviewPlayer& operator=(const PreviewPlayer&) = delete;

  // Stops what plays, then starts `url`; true when the sound really started. The action is kept
  // even when it did not (the next play or stop drops it).
  bool play(const std::filesystem::path& url, std::function<void()> onFinish);
  // Stops the sound and drops the finish action.
  void stop();

 private:
  void didFinish(std::uint64_t generation);

  std::shared_ptr<AudioOutput> output_;
  fnd::Executor& main_;
  std::unique_ptr<AudioPlayback> player_;
  std::function<void()> onFinish_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);  // finish posts check it is still alive
};

}  // namespace k72

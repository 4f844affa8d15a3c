// Where sound files play: one file from its beginning, with a finish call; and a silent output for tests.
// The player mixes take previews into its own stream (StreamOutput.h).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace media {

// One sound file playing; destroying it stops the sound.
class AudioPlayback {
 public:
  virtual ~AudioPlayback() = default;
};

// Where files sound.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts playing `file` from its beginning; nothing when the file cannot be read or the output
  // does not start. `finished` is called once, on any thread, when the end has been played.
  virtual std::unique_ptr<AudioPlayback> start(const std::filesystem::path& file, std::function<void()> finished) = 0;
};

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

}  // namespace media

// Take previews: one sound file at a time on an audio output, with a finish action on the main queue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/foundation/Executor.h"
#include "platform/media/AudioOutput.h"

namespace k72 {

// Plays one take at a time. All calls on the main thread; the finish action runs there too, only for
// the playback that is current, and only once.
class PreviewPlayer {
 public:
  PreviewPlayer(std::shared_ptr<media::AudioOutput> output, fnd::Executor& main);
  PreviewPlayer(const PreviewPlayer&) = delete;
  PreviewPlayer& operator=(const PreviewPlayer&) = delete;

  // Stops what plays, then starts `url`; true when the sound really started. The action is kept
  // even when it did not (the next play or stop drops it).
  bool play(const std::filesystem::path& url, std::function<void()> onFinish);
  // Stops the sound and drops the finish action.
  void stop();

 private:
  void didFinish(std::uint64_t generation);

  std::shared_ptr<media::AudioOutput> output_;
  fnd::Executor& main_;
  std::unique_ptr<media::AudioPlayback> player_;
  std::function<void()> onFinish_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);  // finish posts check it is still alive
};

}  // namespace k72

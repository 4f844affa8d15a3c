// The silent output for tests.
#include "platform/media/AudioOutput.h"

namespace media {

namespace {

// Tests drive playback by hand here: each start is recorded with its finish action, and live
// playbacks count themselves in an int shared with the output, which they may outlive.
class SilentPlayback final : public AudioPlayback {
 public:
  explicit SilentPlayback(std::shared_ptr<int> playing) : playing_(std::move(playing)) { ++*playing_; }
  ~SilentPlayback() override { --*playing_; }

 private:
  std::shared_ptr<int> playing_;
};

}  // namespace

std::unique_ptr<AudioPlayback> SilentOutput::start(const std::filesystem::path& file, std::function<void()> finished) {
  started.push_back(file);
  // Stored before the refusal check, so a refused start takes an index too and both lists stay in
  // step.
  finishes_.push_back(std::move(finished));
  if (refuse) return nullptr;
  return std::make_unique<SilentPlayback>(playing_);
}

void SilentOutput::finish(std::size_t index) {
  // An index past the end or an empty action does nothing.
  if (index < finishes_.size() && finishes_[index]) finishes_[index]();
}

}  // namespace media

// Take previews: one sound file at a time on an audio output, with a finish action on the main queue.
#include "src/controller/PreviewPlayer.h"

namespace k72 {

PreviewPlayer::PreviewPlayer(std::shared_ptr<media::AudioOutput> output, fnd::Executor& main)
    : output_(std::move(output)), main_(main) {}

bool PreviewPlayer::play(const std::filesystem::path& url, std::function<void()> onFinish) {
  stop();
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<int> life = life_;
  fnd::Executor* main = &main_;
  player_ = output_ ? output_->start(url,
                                     [this, life, main, generation] {
                                       main->post([this, life, generation] {
                                         if (life.lock()) didFinish(generation);
                                       });
                                     })
                    : nullptr;
  onFinish_ = std::move(onFinish);
  return player_ != nullptr;
}

void PreviewPlayer::stop() {
  player_.reset();
  onFinish_ = nullptr;
  ++generation_;
}

void PreviewPlayer::didFinish(std::uint64_t generation) {
  // A finish from a playback that was stopped or replaced since is stale.
  if (generation != generation_ || !player_) return;
  auto action = std::move(onFinish_);
  onFinish_ = nullptr;
  if (action) action();
}

}  // namespace k72

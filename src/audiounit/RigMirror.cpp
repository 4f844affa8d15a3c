// Rig mirror: the poll timer and notification observer on the mirror's queue.
#include "src/audiounit/RigMirror.h"

namespace k72 {

// A store that holds no current rig has nothing to mirror: applying its default rig would replace
// the rig the host restored. The revision is not recorded then, so the first rig stored later is
// applied by the next poll.
void RigMirror::State::poll() {
  if (!store.holdsCurrent()) return;
  const std::int64_t rev = store.revision();
  if (lastRev && *lastRev == rev) return;
  lastRev = rev;
  params->apply(store.loadCurrent(), irCount);
}

void RigMirror::State::reload() {
  if (!store.holdsCurrent()) return;
  lastRev = store.revision();
  params->apply(store.loadCurrent(), irCount);
}

RigMirror::RigMirror(std::shared_ptr<RigParams> params, int irCount, RigStore& store)
    : ownQueue_(std::make_unique<fnd::SerialQueue>(queueLabel)),
      state_(std::make_shared<State>(State{std::move(params), irCount, store, std::nullopt})) {
  start(*ownQueue_);
}

RigMirror::RigMirror(std::shared_ptr<RigParams> params, int irCount, RigStore& store, fnd::Executor& executor)
    : state_(std::make_shared<State>(State{std::move(params), irCount, store, std::nullopt})) {
  start(executor);
}

void RigMirror::start(fnd::Executor& executor) {
  std::weak_ptr<State> weak = state_;
  fnd::Executor* queue = &executor;
  // The callback runs on the notification center's thread and only queues the reload. The
  // executor outlives the observer: the token is reset before the queue goes.
  observer_ = state_->store.notifications().observe(kRigChangedNotification, [weak, queue] {
    if (weak.expired()) return;
    queue->post([weak] {
      if (auto s = weak.lock()) s->reload();
    });
  });
  timer_ = executor.repeating(pollInterval, pollInterval, [weak] {
    if (auto s = weak.lock()) s->poll();
  });
}

RigMirror::~RigMirror() {
  observer_.reset();  // waits for a callback in progress
  timer_.cancel();
  ownQueue_.reset();  // joins the queue's thread; tasks not started are dropped
  state_.reset();     // queued tasks on another executor find nothing to apply
}

}  // namespace k72

// Rig mirror: the poll timer and notification observer on the mirror's queue.
#include "src/audiounit/RigMirror.h"

namespace k72 {

// The rig stored when the mirror started is not the mirror's to apply: the unit chose its rig then
// (the host's project, or the store's rig for a unit without one). A store that holds no current
// rig has nothing to mirror either: its default rig would replace the unit's own.
void RigMirror::State::poll() {
  if (!store.holdsCurrent()) return;
  const std::int64_t rev = store.revision();
  if (rev == lastRev) return;
  lastRev = rev;
  moved = true;
  apply(store.loadCurrent());
}

// The notification says a rig was just stored, so it applies even when a poll already saw the
// revision; only a stale notification of the rig stored before the start is left alone.
void RigMirror::State::reload() {
  if (!store.holdsCurrent()) return;
  const std::int64_t rev = store.revision();
  if (!moved && rev == lastRev) return;
  lastRev = rev;
  moved = true;
  apply(store.loadCurrent());
}

RigMirror::RigMirror(Apply apply, RigStore& store)
    : ownQueue_(std::make_unique<fnd::SerialQueue>(queueLabel)),
      state_(std::make_shared<State>(State{std::move(apply), store, store.revision()})) {
  start(*ownQueue_);
}

RigMirror::RigMirror(Apply apply, RigStore& store, fnd::Executor& executor)
    : state_(std::make_shared<State>(State{std::move(apply), store, store.revision()})) {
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

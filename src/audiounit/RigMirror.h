// The rig mirror of an allocated unit: polls the stored revision every second and listens for the
// rig-changed notification; whenever a rig was stored after the mirror started, it hands it to the
// unit, which makes it its rig.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/Executor.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "src/audiounit/RigStore.h"
#include "src/rig/Rig.h"

namespace k72 {

class RigMirror final {
 public:
  static constexpr const char* queueLabel = "k72au.rig.mirror";
  static constexpr double pollInterval = 1.0;

  // Receives each rig to play, on the mirror's queue.
  using Apply = std::function<void(const Rig&)>;

  // Starts listening and polling at once, on its own serial queue "k72au.rig.mirror". The store's
  // revision at this moment counts as seen: only rigs stored later are applied.
  explicit RigMirror(Apply apply, RigStore& store = RigStore::shared());
  // The same on a given executor (tests pass a manual one); it must outlive the mirror.
  RigMirror(Apply apply, RigStore& store, fnd::Executor& executor);
  // Stops the timer and the observer; once it returns nothing more is applied.
  ~RigMirror();
  RigMirror(const RigMirror&) = delete;
  RigMirror& operator=(const RigMirror&) = delete;

 private:
  // What the queued work reaches, held weakly by the timer, the observer and queued tasks.
  struct State {
    Apply apply;
    RigStore& store;
    std::int64_t lastRev;  // the revision last seen; the store's at start
    bool moved = false;    // a revision after the start was seen

    void poll();    // applies when the revision moved
    void reload();  // applies unless nothing was stored since the start
  };
  void start(fnd::Executor& executor);

  std::unique_ptr<fnd::SerialQueue> ownQueue_;
  std::shared_ptr<State> state_;
  fnd::Timer timer_;
  fnd::ObserverToken observer_;
};

}  // namespace k72

// The rig mirror of an allocated unit: polls the stored revision every second and listens for the
// rig-changed notification; whenever the stored rig may have changed it applies it to the unit's
// live parameter block.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Executor.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "src/audiounit/RigStore.h"
#include "src/dsp/RigParams.h"

namespace k72 {

class RigMirror final {
 public:
  static constexpr const char* queueLabel = "k72au.rig.mirror";
  static constexpr double pollInterval = 1.0;

  // Starts listening and polling at once, on its own serial queue "k72au.rig.mirror".
  RigMirror(std::shared_ptr<RigParams> params, int irCount, RigStore& store = RigStore::shared());
  // The same on a given executor (tests pass a manual one); it must outlive the mirror.
  RigMirror(std::shared_ptr<RigParams> params, int irCount, RigStore& store, fnd::Executor& executor);
  // Stops the timer and the observer; once it returns nothing more is applied.
  ~RigMirror();
  RigMirror(const RigMirror&) = delete;
  RigMirror& operator=(const RigMirror&) = delete;

 private:
  // What the queued work reaches, held weakly by the timer, the observer and queued tasks.
  struct State {
    std::shared_ptr<RigParams> params;
    int irCount;
    RigStore& store;
    std::optional<std::int64_t> lastRev;  // none at start: the first poll always applies

    void poll();    // applies when the revision moved
    void reload();  // applies unconditionally
  };
  void start(fnd::Executor& executor);

  std::unique_ptr<fnd::SerialQueue> ownQueue_;
  std::shared_ptr<State> state_;
  fnd::Timer timer_;
  fnd::ObserverToken observer_;
};

}  // namespace k72

// The engine backend over the K-72 audio unit.
#include "src/controller/AURigBackend.h"

#include <stdexcept>

#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RenderState.h"

namespace k72 {

namespace {

// Runs in the initializer of au_, the first member declared, so a null unit throws before the
// later initializers dereference it.
const std::shared_ptr<K72AudioUnit>& required(const std::shared_ptr<K72AudioUnit>& unit) {
  if (!unit) throw std::invalid_argument("AURigBackend needs an audio unit");
  return unit;
}

}  // namespace

// The unit is held weakly but its parameters, meters and strings are shared, so those references
// stay valid after the unit is gone.
AURigBackend::AURigBackend(const std::shared_ptr<K72AudioUnit>& unit, fnd::Executor& timers)
    : au_(required(unit)),
      heldParams_(unit->state()->params),
      heldMeters_(unit->state()->meters),
      heldStrings_(unit->state()->strings),
      idleTape_(tapeSeconds, false),
      sessionSpool_(idleTape_, timers) {}

}  // namespace k72

// The strings the unit's MIDI holds (a host's or the player's), for the guitar dock's lights: string → MIDI note.
#pragma once

#include <map>

#include "platform/foundation/Observable.h"

namespace k72 {

class BenchLights final : public fnd::ObservableObject {
 public:
  fnd::Published<std::map<int, int>> held{*this, {}};
};

}  // namespace k72

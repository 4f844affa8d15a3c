// The shelf sheet: the pedal kinds off the board, one row each; a tap puts that pedal on the board and closes.
#pragma once

#include <vector>

#include "platform/ui/Modifiable.h"
#include "src/rig/PedalKind.h"

namespace k72 {

struct Rig;

struct ShelfSheet {
  // The rows in order: the plain kinds off the board, then (after the "EXPERIMENTS" label) the experiments.
  struct Groups {
    std::vector<PedalKind> plain;
    std::vector<PedalKind> experiments;
  };
  static Groups groups(const Rig& rig);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

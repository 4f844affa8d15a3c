// The preset stepper: the rig's name on a plate between a previous and a next chevron; the plate opens the
// rigs sheet.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct PresetRow {
  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

// The add tile at the end of the board: a dashed outline around a plus; a tap opens the shelf.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct AddTile {
  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

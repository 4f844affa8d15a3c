// The presets sheet: a name field with SAVE, the saved rigs (to load, file on the shelf or delete) and the
// factory rigs (to load), the current rig's rows marked.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Modifiable.h"
#include "src/rig/Rig.h"

namespace k72 {

struct RigsSheet {
  // The library without every rig of exactly that name.
  static std::vector<Rig> without(const std::vector<Rig>& library, const std::string& name);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

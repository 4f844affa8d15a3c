// The presets sheet: a name field with SAVE, the saved rigs (to load, file on the shelf or delete) and the
// factory rigs (to load), the current rig's rows marked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Modifiable.h"
#include "src/rig/Rig.h"

namespace k72 {

struct RigsSheet {
  // A typed name made fit to name a rig and its file: no separators, control characters or leading dots,
  // at most the shelf's name length. Blanks are kept (the controller trims them).
  static std::string cleanName(std::string_view typed);
  // The library without every rig of exactly that name.
  static std::vector<Rig> without(const std::vector<Rig>& library, const std::string& name);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

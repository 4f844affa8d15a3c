// The takes sheet: the controller's takes, each to preview, load the rig of, share or erase (after asking).
#pragma once

#include <string>

#include "platform/ui/Modifiable.h"

namespace k72 {

struct TakesSheet {
  // "2:05": whole minutes (never wrapped into hours) and seconds of a length, its fraction dropped.
  static std::string lengthText(double seconds);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

// One pedal on the board: its lamp, model code and name (a tap selects it) over a footswitch (a tap switches
// it, or removes it in edit mode); the tile is a drag source and a drop target for reordering.
#pragma once

#include "platform/ui/Modifiable.h"
#include "src/rig/Rig.h"

#include <string>

namespace k72 {

class RigController;

struct StompTile {
  PedalConfig pedal{};
  bool editing = false;

  // The lamp lights for an enabled pedal, never for the looper.
  static bool lampLit(const PedalConfig& pedal);
  // The footswitch's accessibility label.
  static std::string switchLabel(PedalKind kind, bool editing);
  // The footswitch's tap: remove in edit mode; otherwise switch the pedal, or ask the looper to record.
  static void stomp(RigController& ctl, PedalKind kind, bool editing);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

// The pedal board: the rig's pedals in signal order as a grid of tiles, an add tile while there is room for
// another pedal, and an edit mode that turns every footswitch into a remove key.
#pragma once

#include "platform/ui/Modifiable.h"
#include "src/rig/Rig.h"

#include <vector>

namespace k72 {

struct BoardPanel {
  bool deskFill = false;  // the grid takes all the height offered, its tiles at the top
  int slots = 8;          // grid columns

  // The board entries shown as tiles, in chain order: inside a host the looper has none.
  static std::vector<PedalConfig> tiles(const Rig& rig, bool isPlugin);
  // Whether the add tile follows: some kind is off the board and the chain (looper included) holds at most 7.
  static bool showsAddTile(const Rig& rig);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

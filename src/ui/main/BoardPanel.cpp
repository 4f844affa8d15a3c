// The board panel: a titled panel with the EDIT/DONE action around the tile grid.
#include "src/ui/main/BoardPanel.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/controller/RigController.h"
#include "src/ui/kit/Panel.h"
#include "src/ui/main/AddTile.h"
#include "src/ui/main/StompTile.h"

#include <algorithm>
#include <memory>

namespace k72 {

using namespace ui;

// Lays the chain out as a grid of tiles in chain order, followed by the add tile when it applies.
// One `editing` state drives both the tiles and the header button, whose action flips it.
std::vector<PedalConfig> BoardPanel::tiles(const Rig& rig, bool isPlugin) {
  std::vector<PedalConfig> out;
  for (const PedalConfig& p : rig.chain) {
    // The looper is left out of the drawing only; the rig's chain keeps it.
    if (isPlugin && p.kind == PedalKind::looper) continue;
    out.push_back(p);
  }
  return out;
}

// Counts the whole chain, a looper that `tiles` skips included: seven pedals still allow the add
// tile, eight do not.
bool BoardPanel::showsAddTile(const Rig& rig) { return !rig.kindsOffBoard().empty() && rig.chain.size() <= 7; }

View BoardPanel::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  State<bool> editing = scope.state<bool>("editing", false);
  const bool edit = editing.get();
  const Rig& rig = ctl->rig.get();

  std::vector<View> cells;
  for (const PedalConfig& p : tiles(rig, ctl->isPlugin))
    cells.push_back(View(StompTile{p, edit}).id(std::int64_t(p.id())));
  if (showsAddTile(rig)) cells.push_back(View(AddTile{}).id("add"));

  // At least one column, since a negative `slots` would turn into a huge vector size.
  const int columns = std::max(slots, 1);
  std::vector<GridItem> grid(std::size_t(columns), GridItem::flexible(10, kInfinity, 7));
  View content = LazyVGrid(grid, 7, cells);
  if (deskFill) content = content.frame({.maxHeight = kInfinity, .alignment = Alignment::top()});

  return Panel{"THE BOARD · SIGNAL →", edit ? "DONE" : "EDIT", edit, [editing] { editing.set(!editing.get()); },
               content};
}

}  // namespace k72

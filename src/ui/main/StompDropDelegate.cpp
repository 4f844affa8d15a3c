// The tile's drop delegate: it takes part only in drags a tile started, reorders on entering, and ends the
// drag on a drop.
#include "src/ui/main/StompDropDelegate.h"

#include "src/controller/RigController.h"

namespace k72 {

StompDropDelegate::StompDropDelegate(PedalKind target, std::shared_ptr<RigController> ctl)
    : target_(target), ctl_(std::move(ctl)) {}

std::string StompDropDelegate::itemText(PedalKind kind) { return std::to_string(rawValue(kind)); }

bool StompDropDelegate::isTileDrag(const RigController& ctl, const ui::DropInfo& info) {
  // The dragged kind is set only while a tile's drag session lasts; its item names that same kind. Any other
  // plain-text drag (from another view, or one that outlived its tile session) is not a board drag.
  return ctl.dragged && info.items.size() == 1 && info.items.front().text == itemText(*ctl.dragged);
}

bool StompDropDelegate::validateDrop(const ui::DropInfo& info) { return ctl_ && isTileDrag(*ctl_, info); }

void StompDropDelegate::dropEntered(const ui::DropInfo& info) {
  if (ctl_ && isTileDrag(*ctl_, info)) ctl_->moveDragged(target_);
}

std::optional<ui::DropOperation> StompDropDelegate::dropUpdated(const ui::DropInfo&) { return ui::DropOperation::move; }

void StompDropDelegate::dropExited(const ui::DropInfo&) {}

bool StompDropDelegate::performDrop(const ui::DropInfo&) {
  // The order already changed on entering; the item's text is not needed.
  if (ctl_) ctl_->dragged.reset();
  return true;
}

}  // namespace k72

// The drop handler of a board tile: a tile's drag entering it moves the dragged pedal to its place.
#pragma once

#include "platform/ui/DragDrop.h"
#include "src/rig/PedalKind.h"

#include <memory>
#include <string>

namespace k72 {

class RigController;

class StompDropDelegate final : public ui::DropDelegate {
 public:
  StompDropDelegate(PedalKind target, std::shared_ptr<RigController> ctl);

  // The plain-text item a tile's drag carries: the kind's raw value in decimal.
  static std::string itemText(PedalKind kind);
  // Whether `info` is a drag a tile started and that is still under way: only those reorder the board.
  static bool isTileDrag(const RigController& ctl, const ui::DropInfo& info);

  bool validateDrop(const ui::DropInfo& info) override;
  void dropEntered(const ui::DropInfo& info) override;
  std::optional<ui::DropOperation> dropUpdated(const ui::DropInfo& info) override;
  void dropExited(const ui::DropInfo& info) override;
  bool performDrop(const ui::DropInfo& info) override;

  PedalKind target() const { return target_; }

 private:
  const PedalKind target_;
  const std::shared_ptr<RigController> ctl_;
};

}  // namespace k72

// Drag and drop of plain-text items between views: items, drop delegates, and the session that carries an
// item from its source over drop targets.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// What a drag carries: one plain-text item.
struct DragItem {
  std::string text;
};

// A drop target's view of the drag over it: where it is (in the target's own coordinates) and what it carries.
struct DropInfo {
  Point location;
  std::vector<DragItem> items;
};

enum class DropOperation { cancel, forbidden, copy, move };

// Handles drags over a view. `validateDrop` decides whether the view takes part at all (every plain-text drag
// by default); the others run as the drag enters, moves over and leaves it, and when it is dropped there.
class DropDelegate {
 public:
  virtual ~DropDelegate() = default;
  virtual bool validateDrop(const DropInfo& info) { return !info.items.empty(); }
  virtual void dropEntered(const DropInfo&) {}
  virtual std::optional<DropOperation> dropUpdated(const DropInfo&) { return std::nullopt; }
  virtual void dropExited(const DropInfo&) {}
  // Whether the drop was taken.
  virtual bool performDrop(const DropInfo& info) = 0;
};

class Runtime;

// One drag on its way: follows the pointer over drop targets, drops on the one under it, and tells the
// source how it ended. A target that leaves the tree is left as though the drag had exited it.
class DragSession {
 public:
  DragSession(Runtime& runtime, DragItem item, std::function<void(bool accepted)> ended);
  ~DragSession();
  DragSession(const DragSession&) = delete;
  DragSession& operator=(const DragSession&) = delete;

  void move(Point window);
  // Drops at `window`; the source hears whether a target took the item.
  void drop(Point window);
  // Ends without a drop: the target under the drag (if any) sees it leave, the source hears of no drop.
  void cancel();
  // A target whose view left the tree sees the drag leave.
  void treeRebuilt();
  // The target under the drag, if any (tests read it).
  std::optional<std::uint64_t> target() const { return target_; }

 private:
  DropInfo info(std::uint64_t key, Point window) const;
  void leave(Point window);
  void finish(bool accepted);

  Runtime& runtime_;
  DragItem item_;
  std::function<void(bool)> ended_;
  std::optional<std::uint64_t> target_;
  std::shared_ptr<DropDelegate> delegate_;  // the target's delegate, kept in case its view goes away
  bool finished_ = false;
};

}  // namespace ui

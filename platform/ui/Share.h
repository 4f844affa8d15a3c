// Sharing a file or folder on the desktop: its folder opened in the file manager and its file URI put on the
// clipboard; the share link view that does it.
#pragma once

#include "platform/ui/View.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// Starts a program from an argument vector (the program's path or name first); false when it did not start.
using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

// Starts `argv` detached from this process, without a shell: the program is looked up on PATH and executed
// with exactly these arguments, so no character of an argument can change what runs. The program is
// reparented to init, so it leaves no zombie behind; false when it cannot be found or executed.
bool launchDetached(const std::vector<std::string>& argv);

// "file://" and the absolute path with every byte other than letters, digits, "-._~" and "/" percent-encoded.
std::string fileUri(const std::filesystem::path& path);

// Shares items with the desktop: opens the folder that holds a file (a folder itself) with xdg-open and hands
// the item's file URI to the clipboard.
class Sharer {
 public:
  explicit Sharer(Launcher launcher = launchDetached) : launcher_(std::move(launcher)) {}
  // Shares `item`, its URI given to `copy` when there is one. False when the item does not exist (nothing is
  // copied or opened) or the file manager could not be started.
  bool share(const std::filesystem::path& item, const std::function<void(const std::string&)>& copy = {}) const;

 private:
  Launcher launcher_;
};

// The sharer views use; by default the desktop's (tests place one with a recording launcher).
struct SharerKey {
  using Value = std::shared_ptr<const Sharer>;
  static Value defaultValue() { return std::make_shared<const Sharer>(); }
};

// A button showing `label` that shares `item` through the environment's sharer, its URI put on the window's
// clipboard.
struct ShareLink {
  std::filesystem::path item;
  View label;

  View body(Scope& scope) const;
};

}  // namespace ui

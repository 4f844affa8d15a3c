// Keyboard focus: one focused view per window, focus moved by taps and Tab, key presses routed to the focused
// view and the views around it, and keyboard shortcuts that act wherever the focus is.
#pragma once

#include "platform/ui/Gesture.h"
#include "platform/ui/Keyboard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Runtime;

// The window's focus, owned by the runtime. Key presses go first to the focused element, then to the
// `OnKeyPress` handlers around it (innermost first); Tab and shift-Tab move the focus through the focusable
// views of the topmost layer in tree order; then the `KeyboardShortcut`s of the topmost layer act; an
// Escape nobody took ends editing.
class FocusSystem {
 public:
  explicit FocusSystem(Runtime& runtime);

  // The focused element's key, when it is still in the tree.
  std::optional<std::uint64_t> focusedKey() const;
  bool isFocused(std::uint64_t key) const { return focusedKey() == key; }
  // Gives the focus to the focusable element with `key` (nothing when there is none that accepts it).
  void focus(std::uint64_t key);
  // Takes the focus away from whatever holds it.
  void clear();
  // Moves the focus to the next (or previous) focusable view of the topmost layer, wrapping around.
  bool moveFocus(bool forward);
  bool handleKey(const KeyEvent& event);

  Clipboard& clipboard() { return *clipboard_; }
  // Copies and pastes go through `clipboard` (the window's); an in-memory one until set.
  void setClipboard(std::shared_ptr<Clipboard> clipboard);

 private:
  void moveTo(std::optional<std::uint64_t> key);

  Runtime& runtime_;
  std::optional<std::uint64_t> focused_;
  std::shared_ptr<Clipboard> clipboard_;
};

// A key press (optionally with modifiers) that runs `action` wherever the focus is, while the view is in the
// topmost layer and enabled: a close button's Escape. For `Key::character`, `character` names the key.
struct KeyboardShortcut {
  KeyboardShortcut(Key k, Action a, KeyModifiers m = KeyModifiers::none) : key(k), action(std::move(a)), modifiers(m) {}
  // A character key ("f") with its modifiers.
  KeyboardShortcut(std::string c, KeyModifiers m, Action a)
      : key(Key::character), action(std::move(a)), modifiers(m), character(std::move(c)) {}

  Key key;
  Action action;
  KeyModifiers modifiers;
  std::string character;
  View body(View content) const;
};

// Hears key presses while the focus is inside the view; `handler` answers whether it took the press.
struct OnKeyPress {
  std::function<bool(const KeyEvent&)> handler;
  View body(View content) const;
};

}  // namespace ui

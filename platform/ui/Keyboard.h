// Key presses as the back ends deliver them, and the clipboard texts are copied to and pasted from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

// The keys the views tell apart; every other key that types something is `character`.
enum class Key {
  character,
  returnKey,
  escape,
  tab,
  backspace,
  deleteForward,
  left,
  right,
  up,
  down,
  home,
  end,
  pageUp,
  pageDown,
};

// Modifier keys held with a key, as bits.
enum class KeyModifiers : std::uint8_t { none = 0, shift = 1, control = 2, alt = 4, super = 8 };
constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b) {
  return KeyModifiers(std::uint8_t(a) | std::uint8_t(b));
}
constexpr bool has(KeyModifiers set, KeyModifiers m) { return (std::uint8_t(set) & std::uint8_t(m)) != 0; }

// One key press. `text` is what the key types (UTF-8; empty for keys that type nothing); for a character
// typed with control, alt or super it names the key's character instead ("c" for control-C).
struct KeyEvent {
  Key key = Key::character;
  std::string text;
  KeyModifiers modifiers = KeyModifiers::none;

  static KeyEvent of(Key key, KeyModifiers modifiers = KeyModifiers::none) { return {key, {}, modifiers}; }
  static KeyEvent typing(std::string text, KeyModifiers modifiers = KeyModifiers::none) {
    return {Key::character, std::move(text), modifiers};
  }
  // Whether a command modifier (control, alt, super) is held: such a press is a shortcut, never typing.
  bool isCommand() const {
    return has(modifiers, KeyModifiers::control) || has(modifiers, KeyModifiers::alt) ||
           has(modifiers, KeyModifiers::super);
  }
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Where copied text goes. The window back end has the system's; tests and headless runs keep it in memory.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void setText(const std::string& text) = 0;
  // The text on the clipboard; none when it holds no text.
  virtual std::optional<std::string> text() = 0;
};

class MemoryClipboard final : public Clipboard {
 public:
  void setText(const std::string& text) override { text_ = text; }
  std::optional<std::string> text() override { return text_; }

 private:
  std::optional<std::string> text_;
};

}  // namespace ui

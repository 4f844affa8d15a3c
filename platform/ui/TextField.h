// A single-line text field: typing, deleting, caret movement, selection by shift and by mouse drag,
// copy, cut and paste through the window's clipboard, submit on Return, focus bound to a flag.
#pragma once

#include "platform/ui/Focus.h"
#include "platform/ui/State.h"

#include <optional>
#include <string>

namespace ui {

struct TextFieldOptions {
  std::string placeholder;                // shown while the text is empty
  std::optional<Font> placeholderFont;    // none: the field's font
  std::optional<Color> placeholderColor;  // none: the field's colour at a third of its opacity
  bool uppercaseTyping = false;           // typed characters are upper-cased (pasted text stays as it is)
  // True while the field holds the focus; setting it gives or takes the focus.
  std::optional<Binding<bool>> focused;
  Action onSubmit;  // Return
};

// A plain field (no border or background of its own) bound to `text`: as wide as it is offered and one line of
// the environment's font high, typed text in the environment's font and colour, caret and selection in the
// tint. A press focuses it and places the caret; a drag selects. Line breaks pasted in become spaces and other
// control characters are dropped, so the text stays one line. Tests read the text it shows: the text, or the
// placeholder while the text is empty.
View TextField(Binding<std::string> text, TextFieldOptions options = {});

}  // namespace ui

// Styled text: a paragraph built from runs of different fonts, colours, underlines, highlights and links, the
// text view that shows it (links open through the environment's open-URL action), and the environment values
// texts and fields read: tint, line spacing and the open-URL action.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The accent of controls: the colour of links without a colour of their own, and of text fields' carets and
// selections. None: links take the text's colour, fields a blue accent.
struct TintKey {
  using Value = std::optional<Color>;
  static std::optional<Color> defaultValue() { return std::nullopt; }
};
// Extra space between the lines of texts, in points.
struct LineSpacingKey {
  using Value = double;
  static double defaultValue() { return 0; }
};
// What a tapped link does with its address: true when it handled it. Unset: nothing handles links.
using OpenURLAction = std::function<bool(const std::string& url)>;
struct OpenURLKey {
  using Value = OpenURLAction;
  static OpenURLAction defaultValue() { return {}; }
};

// A text whose stretches carry attributes. Its runs cover the whole text, in order.
class StyledString {
 public:
  StyledString() = default;
  explicit StyledString(std::string_view text, const TextAttributes& attributes = {}) { append(text, attributes); }

  StyledString& append(std::string_view text, const TextAttributes& attributes = {});
  StyledString& append(const StyledString& other);
  // Changes the attributes of the bytes [start, start + length), splitting runs at the ends of the range.
  void modify(std::size_t start, std::size_t length, const std::function<void(TextAttributes&)>& change);

  const std::string& text() const { return text_; }
  const std::vector<TextRun>& runs() const { return runs_; }
  // The runs that change something, for a text style.
  std::vector<TextRun> styledRuns() const;
  // The link of the character at byte `index`; empty when it has none.
  std::string linkAt(std::size_t index) const;
  friend bool operator==(const StyledString&, const StyledString&) = default;

 private:
  void splitAt(std::size_t at);
  std::string text_;
  std::vector<TextRun> runs_;
};

// A text view of a styled string, in the environment's font, colour and line spacing where its runs set none.
// Links without a colour take the environment's tint; a tap on a link's characters hands its address to the
// environment's open-URL action.
View Text(const StyledString& text);

}  // namespace ui

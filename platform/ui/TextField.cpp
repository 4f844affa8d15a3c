// The single-line text field: its editing commands over UTF-8, its caret and selection kept in view state, its
// drawing scrolled to keep the caret in sight, and its focus flag kept in step with the focus system.
#include "platform/ui/TextField.h"

#include "platform/foundation/Text.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/internal/InputElements.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ui {
namespace {

// Turns key presses and drags into edits of a bound string. Edits go straight to the binding;
// caret, selection, scroll and drag flag sit in a FieldState that the element shares with its
// gesture callbacks. handleKey and draw first pull the stored offsets onto character boundaries of
// the current text, since the binding can change in between. Focus travels both ways: focusChanged
// writes the focus system's state to the flag, finalize carries a flag set elsewhere to the focus
// system, and the synced field keeps the two from answering each other.
constexpr std::uint64_t kContent = 0xC0;
// Also reserved after the text when sizing and scrolling, so a caret behind the last character is
// not clipped.
constexpr double kCaretWidth = 1.5;
const Color kDefaultTint = Color::rgb(0.0, 0.48, 1.0);

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps by code point, not by what looks like one letter: in "aé" (3 bytes) it goes from 3 to 1,
// but a separate combining accent takes a step of its own.
std::size_t previousCharacter(const std::string& t, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && continuation(t[i])) --i;
  return i;
}

std::size_t nextCharacter(const std::string& t, std::size_t i) {
  if (i >= t.size()) return t.size();
  ++i;
  while (i < t.size() && continuation(t[i])) ++i;
  return i;
}

// Makes a stored offset usable on a text that may have changed: in "aé", 10 becomes 3 (the end)
// and 2, inside the é, becomes 1.
std::size_t snapped(const std::string& t, std::size_t i) {
  i = std::min(i, t.size());
  while (i > 0 && i < t.size() && continuation(t[i])) --i;
  return i;
}

// Text from outside made fit for one line: valid UTF-8, line breaks and tabs as spaces, no other controls.
std::string oneLine(std::string_view in) {
  gchar* valid = g_utf8_make_valid(in.data(), gssize(in.size()));
  std::string out;
  for (const char* p = valid; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // Skips the CR of a CR LF pair, so that "a\r\nb" gets one space and not two.
    if (c == '\r' && p[1] == '\n') continue;
    if (c == '\n' || c == '\r' || c == '\t') {
      out.push_back(' ');
    } else if (c >= 0x20 && c != 0x7F) {
      out.push_back(char(c));
    }
  }
  // g_utf8_make_valid returns a new string that the caller has to free.
  g_free(valid);
  return out;
}

// Both offsets count bytes, and the caret may lie before or after the anchor; code that needs a
// range takes the smaller and the larger.
struct FieldState {
  std::size_t caret = 0;
  std::size_t anchor = 0;  // the selection's other end; equal to the caret when nothing is selected
  double scroll = 0;       // how far the text is moved left to keep the caret in sight
  bool synced = false;     // the focus flag as last agreed between the binding and the focus system
  bool dragging = false;
};

// Keeps the text on one line at full size, because the field scrolls long text instead of wrapping
// or shrinking it.
TextStyle fieldStyle(const EnvironmentValues& env, std::optional<Font> font = std::nullopt) {
  TextStyle s = textStyle(env);
  if (font) s.font = *font;
  s.lineLimit = 1;
  s.minimumScaleFactor = 1;
  s.lineSpacing = 0;
  s.runs.clear();
  return s;
}

class TextFieldElement final : public FocusableElement {
 public:
  // Members are initialised in the order they are declared, so options_ must stay ahead of
  // placeholderStyle_, which reads its font. The gesture callbacks capture copies and the shared
  // state, not this, so they do not depend on the element staying alive.
  TextFieldElement(const BuildContext& ctx, Binding<std::string> text, TextFieldOptions options)
      : FocusableElement(ctx, Fill(Color::clear()), ctx.child(kContent)),
        text_(std::move(text)),
        options_(std::move(options)),
        state_(ctx.services().states.slot<FieldState>(mixKey(ctx.key(), 0x7E87), FieldState{})),
        style_(fieldStyle(ctx.environment())),
        placeholderStyle_(fieldStyle(ctx.environment(), options_.placeholderFont)),
        paint_(ctx.environment().get<ForegroundKey>()),
        tint_(ctx.environment().get<TintKey>().value_or(kDefaultTint)) {
    info_.value = text_.get();
    Runtime* runtime = &ctx.runtime();
    std::uint64_t key = ctx.key();
    auto state = state_;
    auto binding = text_;
    TextStyle style = style_;
    // Maps a point in the field to a byte offset. With the text scrolled by 30, a press at x 12
    // looks up x 42; the height is fixed at mid-line, so a drag above or below the field still
    // follows x.
    auto indexAt = [runtime, state, binding, style](Point p) {
      std::string t = binding.get();
      const TextLayout& l = runtime->layoutText(t, style, kUnbounded, kUnbounded);
      return runtime->measurer().caretIndex(l, {p.x + state->scroll, l.size.height / 2});
    };
    DragGesture press;
    press.minimumDistance = 0;
    press.onChanged = [runtime, key, state, indexAt](const DragValue& v) {
      if (!state->dragging) {
        state->dragging = true;
        // Focus comes before the caret, because focusChanged puts the caret at the end and would
        // override the pressed position. Later changes move only the caret, and the anchor left
        // behind makes the selection.
        runtime->focus().focus(key);
        state->caret = state->anchor = indexAt(v.location);
      } else {
        state->caret = indexAt(v.location);
      }
      runtime->invalidate();
    };
    // Both endings must clear the flag, or the next press would extend the old selection instead
    // of starting anew.
    press.onEnded = [state](const DragValue&) { state->dragging = false; };
    press.onCancelled = [state] { state->dragging = false; };
    gesture_ = std::make_shared<const Gesture>(press);
  }

  std::shared_ptr<const Gesture> gesture() const override { return acceptsFocus() ? gesture_ : nullptr; }
  const AccessibilityInfo* accessibility() const override { return &info_; }
  // The pointer refers to shown_, which the next call overwrites.
  const std::string* text() const override {
    shown_ = text_.get();
    if (shown_.empty()) shown_ = options_.placeholder;
    return &shown_;
  }

  bool handleKey(const KeyEvent& e) override {
    std::string t = text_.get();
    FieldState& s = *state_;
    s.caret = snapped(t, s.caret);
    s.anchor = snapped(t, s.anchor);
    bool shift = has(e.modifiers, KeyModifiers::shift);
    // With shift the anchor stays, so the selection grows or shrinks; without it, anchor and caret
    // move together.
    auto moveTo = [&](std::size_t to) {
      s.caret = to;
      if (!shift) s.anchor = to;
      runtime().invalidate();
      return true;
    };
    std::size_t lo = std::min(s.caret, s.anchor), hi = std::max(s.caret, s.anchor);
    switch (e.key) {
      case Key::character:
        if (e.isCommand()) return command(e, t);
        return replaceSelection(t, options_.uppercaseTyping ? fnd::uppercased(oneLine(e.text)) : oneLine(e.text));
      case Key::backspace:
        if (lo == hi) lo = previousCharacter(t, lo);
        return erase(t, lo, hi);
      case Key::deleteForward:
        if (lo == hi) hi = nextCharacter(t, hi);
        return erase(t, lo, hi);
      case Key::left:
        // Without shift, a selection collapses to its edge and no step is taken: with bytes 2 to 5
        // selected, left goes to 2 and right to 5.
        return moveTo(!shift && lo != hi ? lo : previousCharacter(t, s.caret));
      case Key::right:
        return moveTo(!shift && lo != hi ? hi : nextCharacter(t, s.caret));
      case Key::home:
      case Key::up:
        return moveTo(0);
      case Key::end:
      case Key::down:
        return moveTo(t.size());
      case Key::returnKey:
        if (options_.onSubmit) options_.onSubmit();
        return true;
      default:
        return false;
    }
  }

  void focusChanged(bool focused) override {
    FieldState& s = *state_;
    if (focused) {
      s.caret = s.anchor = text_.get().size();
    } else {
      s.anchor = s.caret;
      s.dragging = false;
    }
    // Set before the flag is written, so finalize finds both in agreement and does not send the
    // change back.
    s.synced = focused;
    if (options_.focused && options_.focused->get() != focused) options_.focused->set(focused);
    runtime().invalidate();
  }

  void finalize() override {
    if (!options_.focused) return;
    bool want = options_.focused->get();
    if (want == state_->synced) return;
    // The flag was set from outside: move the focus once the update is complete.
    state_->synced = want;
    Runtime* rt = &runtime();
    std::uint64_t k = key();
    rt->defer([rt, k, want] {
      if (want) {
        // A cleared flag drops the focus only while this field still holds it, so a focus that has
        // moved on to another field is left alone.
        rt->focus().focus(k);
      } else if (rt->focus().isFocused(k)) {
        rt->focus().clear();
      }
    });
  }

 protected:
  // A finite width offered is taken even if the text is longer. Otherwise the wider of text and
  // placeholder counts, plus the caret: 80 and 120 give 121.5.
  Size sizeThatFits(const ProposedSize& p) override {
    const TextLayout& text = layout();
    const TextLayout& placeholder = placeholderLayout();
    double height = std::max(lineHeight(style_), options_.placeholder.empty() ? 0.0 : lineHeight(placeholderStyle_));
    double ideal = std::max(text.size.width, placeholder.size.width) + kCaretWidth;
    double width = p.width && std::isfinite(*p.width) ? std::max(0.0, *p.width) : ideal;
    return {width, height};
  }

  void draw(PaintContext& pc, Size size) override {
    FieldState& s = *state_;
    bool focused = runtime().focus().isFocused(key());
    std::string t = text_.get();
    s.caret = snapped(t, s.caret);
    s.anchor = snapped(t, s.anchor);
    const TextLayout& l = layout();
    const TextMeasurer& m = runtime().measurer();
    double caretX = m.caretRect(l, s.caret).origin.x;
    // Keep the caret inside the field, and no more of the text scrolled away than needed.
    double room = std::max(0.0, size.width - kCaretWidth);
    // In a field 100 wide, room is 98.5; a caret at 130 moves the scroll to 31.5 and is drawn from
    // 98.5 to 100.
    if (caretX - s.scroll > room) s.scroll = caretX - room;
    if (caretX - s.scroll < 0) s.scroll = caretX;
    // After a deletion the old scroll may exceed what the shorter text needs; this pulls the text
    // back so it fills the field again.
    s.scroll = std::clamp(s.scroll, 0.0, std::max(0.0, l.size.width + kCaretWidth - size.width));

    pc.painter.save();
    pc.painter.clip(Path::rect(Rect({0, 0}, size)));
    if (t.empty()) {
      const TextLayout& p = placeholderLayout();
      Paint paint = options_.placeholderColor ? Paint(*options_.placeholderColor) : dimmed(paint_);
      if (!options_.placeholder.empty()) pc.painter.drawText(p, {0, (size.height - p.size.height) / 2}, paint);
    }
    double top = (size.height - lineHeight(style_)) / 2;
    // Painted before the text, so the glyphs lie on top of the tint.
    if (focused && s.caret != s.anchor) {
      double a = m.caretRect(l, std::min(s.caret, s.anchor)).origin.x;
      double b = m.caretRect(l, std::max(s.caret, s.anchor)).origin.x;
      pc.painter.fill(Path::rect(Rect(a - s.scroll, top, b - a, lineHeight(style_))), tint_.withOpacity(0.35));
    }
    if (!t.empty()) pc.painter.drawText(l, {-s.scroll, (size.height - l.size.height) / 2}, paint_);
    if (focused && s.caret == s.anchor) {
      pc.painter.fill(Path::rect(Rect(caretX - s.scroll, top, kCaretWidth, lineHeight(style_))), tint_);
    }
    pc.painter.restore();
  }

  bool hitsSelf(Point p, Size size) const override { return Rect({0, 0}, size).contains(p); }

 private:
  // Only a plain colour can be faded here; other paints fall back to mid grey.
  static Paint dimmed(const Paint& p) {
    if (auto c = std::get_if<Color>(&p)) return c->withOpacity(1.0 / 3);
    return Color::gray(0.5);
  }
  // Measures a space, because laying out an empty text returns before any line is measured.
  double lineHeight(const TextStyle& style) {
    return runtime().layoutText(" ", style, kUnbounded, kUnbounded).size.height;
  }
  const TextLayout& layout() { return runtime().layoutText(text_.get(), style_, kUnbounded, kUnbounded); }
  const TextLayout& placeholderLayout() {
    return runtime().layoutText(options_.placeholder, placeholderStyle_, kUnbounded, kUnbounded);
  }

  // Expects offsets already snapped by handleKey. Replacing bytes 1 to 3 of "abcd" with "X" gives
  // "aXd" and a caret at 2. An empty insert deletes the selection, or does nothing when there is
  // none.
  bool replaceSelection(std::string t, const std::string& insert) {
    FieldState& s = *state_;
    std::size_t lo = std::min(s.caret, s.anchor), hi = std::max(s.caret, s.anchor);
    if (insert.empty() && lo == hi) return true;
    t.replace(lo, hi - lo, insert);
    s.caret = s.anchor = lo + insert.size();
    text_.set(t);
    return true;
  }
  bool erase(std::string t, std::size_t lo, std::size_t hi) {
    FieldState& s = *state_;
    if (hi > lo) t.erase(lo, hi - lo);
    s.caret = s.anchor = lo;
    text_.set(t);
    return true;
  }
  bool command(const KeyEvent& e, const std::string& t) {
    if (!has(e.modifiers, KeyModifiers::control) && !has(e.modifiers, KeyModifiers::super)) return false;
    if (e.text.size() != 1) return false;
    FieldState& s = *state_;
    std::size_t lo = std::min(s.caret, s.anchor), hi = std::max(s.caret, s.anchor);
    Clipboard& clipboard = runtime().focus().clipboard();
    // Lower-casing makes shortcuts work with Shift or Caps Lock; the cast is needed because
    // tolower is undefined for negative values.
    switch (std::tolower(static_cast<unsigned char>(e.text[0]))) {
      case 'a':
        s.anchor = 0;
        s.caret = t.size();
        runtime().invalidate();
        return true;
      case 'c':
        // With nothing selected the clipboard keeps its content, yet the key still counts as
        // handled.
        if (hi > lo) clipboard.setText(t.substr(lo, hi - lo));
        return true;
      case 'x':
        if (hi == lo) return true;
        clipboard.setText(t.substr(lo, hi - lo));
        return erase(t, lo, hi);
      case 'v':
        if (std::optional<std::string> pasted = clipboard.text()) return replaceSelection(t, oneLine(*pasted));
        return true;
      default:
        return false;
    }
  }

  Binding<std::string> text_;
  TextFieldOptions options_;
  std::shared_ptr<FieldState> state_;
  TextStyle style_;
  TextStyle placeholderStyle_;
  Paint paint_;
  Color tint_;
  AccessibilityInfo info_;
  std::shared_ptr<const Gesture> gesture_;
  mutable std::string shown_;
};

class TextFieldNode final : public ViewNode {
 public:
  TextFieldNode(Binding<std::string> text, TextFieldOptions options)
      : text_(std::move(text)), options_(std::move(options)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<TextFieldElement>(ctx, text_, options_);
  }

 private:
  Binding<std::string> text_;
  TextFieldOptions options_;
};

}  // namespace

View TextField(Binding<std::string> text, TextFieldOptions options) {
  return View(std::make_shared<TextFieldNode>(std::move(text), std::move(options)));
}

}  // namespace ui

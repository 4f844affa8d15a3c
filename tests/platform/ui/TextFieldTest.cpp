// The text field and keyboard focus: editing commands, selection, clipboard, submit, focus by tap, Tab and
// flag, and key routing to handlers and shortcuts.
#include "platform/ui/TextField.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/Stacks.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

// What the fields of a test write to and hear.
struct Model {
  std::string text;
  std::string other;
  bool focused = false;
  int submits = 0;
};

Binding<std::string> bind(std::shared_ptr<Model> m, std::string Model::*field) {
  return Binding<std::string>([m, field] { return (*m).*field; },
                              [m, field](const std::string& v, const std::optional<Animation>&) { (*m).*field = v; });
}

TextFieldOptions options(std::shared_ptr<Model> m, bool uppercase = false) {
  TextFieldOptions o;
  o.placeholder = "SEARCH";
  o.uppercaseTyping = uppercase;
  o.focused = Binding<bool>([m] { return m->focused; },
                            [m](const bool& v, const std::optional<Animation>&) { m->focused = v; });
  o.onSubmit = [m] { ++m->submits; };
  return o;
}

// The fields read the model afresh on every update; a model change from outside needs an update.
struct Form {
  std::shared_ptr<Model> model;
  bool uppercase = false;
  View body() const {
    return VStack({TextField(bind(model, &Model::text), options(model, uppercase)).id("first"),
                   TextField(bind(model, &Model::other)).id("second")})
        .font(Font::monospaced(13))
        .frame(300, 80);
  }
};

struct Step {
  std::vector<KeyEvent> keys;
  std::string expected;
};

void run(Harness& h, const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& k : keys) h.runtime().handleKey(k);
}

TextStyle mono13() {
  TextStyle s;
  s.font = Font::monospaced(13);
  return s;
}

KeyEvent key(Key k, KeyModifiers m = KeyModifiers::none) { return KeyEvent::of(k, m); }
KeyEvent chars(std::string s) { return KeyEvent::typing(std::move(s)); }
KeyEvent control(char c) { return KeyEvent::typing(std::string(1, c), KeyModifiers::control); }

TEST(TextField, EditsItsTextWithTheKeyboard) {
  constexpr KeyModifiers shift = KeyModifiers::shift;
  // Each case starts from "héllo" with the caret at the end.
  const std::vector<Step> cases = {
      {{key(Key::backspace), key(Key::backspace)}, "hél"},
      {{key(Key::home), key(Key::deleteForward)}, "éllo"},
      {{key(Key::left), key(Key::left), key(Key::left), key(Key::left), key(Key::backspace)}, "éllo"},
      {{key(Key::left), key(Key::left), key(Key::left), key(Key::backspace), chars("e")}, "hello"},
      {{key(Key::left, shift), key(Key::left, shift), chars("p!")}, "hélp!"},
      // Left without shift collapses a selection to its start instead of moving.
      {{key(Key::left, shift), key(Key::left, shift), key(Key::left), chars("_")}, "hél_lo"},
      {{key(Key::home, shift), key(Key::backspace)}, ""},
      {{control('a'), chars("x")}, "x"},
      // Keys that type nothing, and typing with a command modifier, leave the text alone.
      {{key(Key::pageUp), KeyEvent::typing("q", KeyModifiers::alt), key(Key::up), chars("<")}, "<héllo"},
      // Control characters never enter the text; a typed line break becomes a space.
      {{chars(std::string("\x01", 1)), chars("\n")}, "héllo "},
  };
  for (const Step& c : cases) {
    auto m = std::make_shared<Model>();
    m->text = "héllo";
    Harness h(Form{m});
    h.tap(Query::id("first"));
    run(h, c.keys);
    EXPECT_EQ(m->text, c.expected) << "case ending in " << c.expected;
  }
}

TEST(TextField, CopiesCutsAndPastesThroughTheClipboard) {
  auto m = std::make_shared<Model>();
  m->text = "rig one";
  Harness h(Form{m});
  h.tap(Query::id("first"));
  run(h, {key(Key::left, KeyModifiers::shift), key(Key::left, KeyModifiers::shift), key(Key::left, KeyModifiers::shift),
          control('c'), key(Key::end), control('v')});
  EXPECT_EQ(m->text, "rig oneone");
  run(h, {control('a'), control('x')});
  EXPECT_EQ(m->text, "");
  EXPECT_EQ(h.runtime().focus().clipboard().text(), "rig oneone");
  // Pasted text keeps to one line and to valid UTF-8.
  h.runtime().focus().clipboard().setText("a\r\nb\tc\nd\xff");
  run(h, {control('v')});
  EXPECT_EQ(m->text, "a b c d\xEF\xBF\xBD");
}

TEST(TextField, TypingCanBeUpperCasedWhilePastedTextStaysAsItIs) {
  auto m = std::make_shared<Model>();
  Harness h(Form{m, true});
  h.tap(Query::id("first"));
  h.type("reverb ß");
  h.runtime().focus().clipboard().setText("spkr");
  run(h, {control('v')});
  EXPECT_EQ(m->text, "REVERB SSspkr");
}

TEST(TextField, FocusFollowsTapsTabTheFlagAndSubmit) {
  auto m = std::make_shared<Model>();
  Harness h(Form{m});
  h.type("lost");  // nothing has the focus: the keys go nowhere
  EXPECT_EQ(m->text, "");
  EXPECT_FALSE(m->focused);

  h.tap(Query::id("first"));
  EXPECT_TRUE(m->focused);
  h.type("amp");
  EXPECT_TRUE(h.press(Key::returnKey));
  EXPECT_EQ(m->submits, 1);

  // Tab moves on to the second field and around again; the flag follows.
  h.press(Key::tab);
  EXPECT_FALSE(m->focused);
  h.type("2");
  h.press(Key::tab);
  EXPECT_TRUE(m->focused);
  h.press(Key::tab, KeyModifiers::shift);
  EXPECT_FALSE(m->focused);
  EXPECT_EQ(m->text, "amp");
  EXPECT_EQ(m->other, "2");

  // Setting the flag moves the focus; clearing it takes the focus away.
  m->focused = true;
  h.runtime().invalidate();
  h.update();
  h.type("!");
  EXPECT_EQ(m->text, "amp!");
  m->focused = false;
  h.runtime().invalidate();
  h.update();
  h.type("?");
  EXPECT_EQ(m->text, "amp!");
  EXPECT_EQ(m->other, "2");
}

TEST(TextField, AMouseDragSelectsAndAPressPlacesTheCaret) {
  auto m = std::make_shared<Model>();
  m->text = "abcdef";
  Harness h(Form{m});
  Found f = h.find(Query::id("first"));
  double left = f.frame.origin.x + 1, y = f.center().y;
  // A press just right of the text's middle puts the caret there.
  const TextLayout layout = h.measurer().layout("abcdef", mono13());
  double charWidth = layout.size.width / 6;
  h.tap({f.frame.origin.x + 3 * charWidth + 1, y});
  h.type("_");
  EXPECT_EQ(m->text, "abc_def");
  // A drag over the first two characters selects them; typing replaces the selection.
  h.drag({left - 1, y}, {f.frame.origin.x + 2 * charWidth + 1, y}, 4);
  h.type("X");
  EXPECT_EQ(m->text, "Xc_def");
}

TEST(TextField, KeysGoToTheTopLayerAndEscapeRunsItsShortcutOrElseEndsEditing) {
  struct Screen {
    std::shared_ptr<Model> model;
    std::shared_ptr<int> closes;
    std::shared_ptr<int> mainCloses;
    std::shared_ptr<bool> sheet;
    View body() const {
      auto up = sheet;
      Binding<bool> shown([up] { return *up; }, [up](const bool& v, const std::optional<Animation>&) { *up = v; });
      auto m = model;
      return VStack({TextField(bind(model, &Model::text), options(model)).id("first")})
          .modifier(KeyboardShortcut{Key::escape, [count = mainCloses] { ++*count; }})
          .sheet(shown, SheetOptions{}, [count = closes, up, m] {
            return VStack({TextField(bind(m, &Model::other)).id("inner")})
                .modifier(KeyboardShortcut{Key::escape, [count, up] {
                                             ++*count;
                                             *up = false;
                                           }});
          });
    }
  };
  auto m = std::make_shared<Model>();
  auto closes = std::make_shared<int>(0), mainCloses = std::make_shared<int>(0);
  auto sheet = std::make_shared<bool>(false);
  Harness h(Screen{m, closes, mainCloses, sheet});
  h.tap(Query::id("first"));
  h.type("a");
  // With the sheet up, the field under it hears no keys, and Escape closes the sheet, not the screen.
  *sheet = true;
  h.runtime().invalidate();
  h.update();
  h.type("b");
  EXPECT_TRUE(h.press(Key::escape));
  EXPECT_EQ(*closes, 1);
  EXPECT_EQ(*mainCloses, 0);
  h.runtime().invalidate();
  h.update();
  // The sheet gone, the field has its keys again, and Escape reaches the screen's shortcut.
  h.type("c");
  EXPECT_EQ(m->text, "ac");
  EXPECT_TRUE(h.press(Key::escape));
  EXPECT_EQ(*mainCloses, 1);

  // Without a shortcut, Escape ends editing.
  Harness plain(Form{m});
  plain.tap(Query::id("first"));
  EXPECT_TRUE(m->focused);
  EXPECT_TRUE(plain.press(Key::escape));
  EXPECT_FALSE(m->focused);
  EXPECT_FALSE(plain.press(Key::escape));
}

TEST(TextField, KeyHandlersHearWhatTheFocusedFieldLeaves) {
  auto m = std::make_shared<Model>();
  auto heard = std::make_shared<std::vector<Key>>();
  View root = VStack({TextField(bind(m, &Model::text)).id("first")})
                  .modifier(OnKeyPress{[heard](const KeyEvent& e) {
                    heard->push_back(e.key);
                    return e.key == Key::pageDown;
                  }})
                  .frame(300, 80);
  Harness h(root);
  EXPECT_FALSE(h.press(Key::pageDown));  // no focus inside: the handler is not asked
  h.tap(Query::id("first"));
  h.type("a");
  EXPECT_TRUE(h.press(Key::pageDown));
  EXPECT_EQ(*heard, std::vector<Key>{Key::pageDown});
  EXPECT_EQ(m->text, "a");
}

TEST(TextField, ADisabledFieldTakesNoFocus) {
  auto m = std::make_shared<Model>();
  Harness h(View(Form{m}).disabled(true));
  h.tap(Query::id("first"));
  h.press(Key::tab);
  h.type("x");
  EXPECT_EQ(m->text, "");
  EXPECT_FALSE(m->focused);
}

TEST(TextField, ShowsThePlaceholderOnlyWhileEmptyAndIsOneLineHigh) {
  auto m = std::make_shared<Model>();
  Harness h(Form{m});
  EXPECT_TRUE(h.exists(Query::text("SEARCH")));
  double lineHeight = h.measurer().layout("x", mono13()).size.height;
  EXPECT_NEAR(h.find(Query::id("first")).frame.size.height, lineHeight, 0.01);
  m->text = "DELAY";
  h.runtime().invalidate();
  EXPECT_TRUE(h.exists(Query::text("DELAY")));
  EXPECT_FALSE(h.exists(Query::text("SEARCH")));
  EXPECT_EQ(h.find(Query::id("first")).frame.size.width, 300);
}

}  // namespace
}  // namespace ui

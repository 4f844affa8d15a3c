// Writing screens: components named by their fields and modified directly, bindings to a controller's
// published values, and the faceplate's text styles.
#include "platform/ui/UI.h"

#include "src/ui/kit/Knob.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Panel.h"
#include "src/ui/kit/Tag.h"
#include "src/ui/kit/Type.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace k72 {
namespace {

using namespace ui;

// What a frame draws, in a form two frames can be compared by.
std::vector<std::string> drawn(Harness& h) {
  std::vector<std::string> out;
  RecordingPainter r = h.record();
  for (const auto& op : r.ops()) {
    Rect f = op.targetFrame();
    out.push_back(std::to_string(int(op.kind)) + "@" + std::to_string(f.minX()) + "," + std::to_string(f.minY()) + " " +
                  std::to_string(f.width()) + "x" + std::to_string(f.height()) + " " + op.text.text);
  }
  return out;
}

TEST(Authoring, ComponentsTakeNamedFieldsAndModifiersDirectly) {
  int taps = 0;
  auto tap = [&taps] { ++taps; };
  // Named fields, the rest at their defaults; and the positional form that existing screens use.
  View named = Tag{.label = "OFF", .activeColor = Palette::accent, .action = tap}.padding(4).id("tag");
  View positional =
      View(Tag{.label = "OFF", .active = false, .activeColor = Palette::accent, .enabled = true, .action = tap})
          .padding(4)
          .id("tag");
  Harness a(named, {200, 100});
  Harness b(positional, {200, 100});
  EXPECT_EQ(drawn(a), drawn(b));
  Harness bare(Tag{.label = "OFF"}.id("tag"), {200, 100});
  EXPECT_EQ(a.find(Query::id("tag")).frame.height(), bare.find(Query::id("tag")).frame.height() + 8);
  a.tap(Query::label("OFF"));
  EXPECT_EQ(taps, 1);

  // Braced arguments reach the modifier overloads that take them.
  Harness c(Knob{.label = "GAIN", .value = 0.5}.frame({.maxWidth = kInfinity}).padding({1, 2, 3, 4}).id("knob"),
            {200, 100});
  EXPECT_EQ(c.find(Query::id("knob")).frame.width(), 200);
  EXPECT_EQ(c.find(Query::text("GAIN")).frame.minX(),
            c.find(Query::id("knob")).frame.minX() + (200 - 6 - c.find(Query::text("GAIN")).frame.width()) / 2 + 2);
}

// A controller in miniature: a published flag changed only through its own operation, which counts calls.
class Deck : public fnd::ObservableObject {
 public:
  fnd::Published<bool> showTape{*this, false};
  fnd::Published<int> level{*this, 3};
  int calls = 0;
  void setShowTape(bool on) {
    ++calls;
    showTape = on;
  }
};

struct DeckScreen {
  View body(Scope& scope) const {
    auto deck = scope.environmentObjectPointer<Deck>();
    Binding<bool> tape = bind(deck, &Deck::showTape, &Deck::setShowTape);
    Binding<int> level = bind(deck, &Deck::level);
    return VStack({Text(*tape ? "TAPE" : "NO TAPE"), Text("LEVEL " + std::to_string(*level)),
                   Button([tape] { tape.set(!*tape); }, Text("TOGGLE")),
                   Button([level] { level.set(*level + 1); }, Text("UP"))});
  }
};

TEST(Authoring, ABindingReadsThePublishedValueAndWritesThroughTheControllersOperation) {
  auto deck = std::make_shared<Deck>();
  Harness h(View(DeckScreen{}).environmentObject(deck), {300, 200});
  EXPECT_TRUE(h.exists(Query::text("NO TAPE")));
  h.tap(Query::text("TOGGLE"));
  EXPECT_EQ(deck->calls, 1);  // through the setter, not around it
  EXPECT_TRUE(deck->showTape.get());
  EXPECT_TRUE(h.exists(Query::text("TAPE")));  // the controller's announcement rebuilt the screen
  // Without a setter, the binding assigns the published value.
  h.tap(Query::text("UP"));
  EXPECT_EQ(deck->level.get(), 4);
  EXPECT_TRUE(h.exists(Query::text("LEVEL 4")));
  // A change made elsewhere shows through the binding too.
  deck->setShowTape(false);
  h.update();
  EXPECT_TRUE(h.exists(Query::text("NO TAPE")));
}

TEST(Authoring, TextStylesSetTheMonospacedFontAndTracking) {
  Harness h(VStack({Type::caption(Text("POST")), Text("K·72").modifier(Type::badge),
                    Type::tag.weighted(FontWeight::medium)(Text("OFF")), Panel{.label = "AMP", .trailing = "ON"}}),
            {300, 200});
  struct Case {
    const char* text;
    Font font;
    double tracking;
  };
  const Case cases[] = {
      {"POST", Font::monospaced(7, FontWeight::medium), 1.5},
      {"K·72", Font::monospaced(7, FontWeight::semibold), 1.5},
      {"OFF", Font::monospaced(11, FontWeight::medium), 1.5},
      {"AMP", Font::monospaced(10, FontWeight::semibold), 2.5},  // a panel's title
      {"ON", Font::monospaced(10, FontWeight::medium), 1},       // its passive trailing value
  };
  for (const Case& c : cases) {
    Found f = h.find(Query::text(c.text));
    EXPECT_EQ(f.font, c.font) << c.text;
    EXPECT_EQ(f.tracking, c.tracking) << c.text;
  }
}

}  // namespace
}  // namespace k72

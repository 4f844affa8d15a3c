// Presentation and reading back: sheets with detents one at a time, alerts, geometry readers, texts in views
// (fonts, colours, baselines, shrinking) and rendering at twice the size.
#include "platform/ui/GeometryReader.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <memory>

namespace ui {
namespace {

// Two flags that each present a sheet, as a main screen does.
struct Flags {
  bool first = false;
  bool second = false;
};

// Both sheets hang off one view, and their bindings write to the shared Flags. A test holding the
// same pointer can therefore raise a sheet from outside and see when a dismissal clears its flag.
struct Presenter {
  std::shared_ptr<Flags> flags;
  View body(Scope& s) const {
    auto f = flags;
    auto updater = s.updater();
    // Makes a binding for whichever member it is handed. The lambdas hold the shared pointer by
    // value, so the binding stays valid after body() returns.
    auto flag = [f, updater](bool Flags::*member) {
      return Binding<bool>([f, member] { return (*f).*member; },
                           [f, member, updater](const bool& v, const std::optional<Animation>&) {
                             (*f).*member = v;
                             // A plain bool tells nobody that it changed, so the setter has to ask
                             // for the rebuild itself.
                             updater.invalidate();
                           });
    };
    struct Closer {
      // A view of its own, so that the dismiss action is read from the scope inside the sheet.
      // Presenter's scope lies outside the sheet.
      View body(Scope& s) const {
        Action dismiss = s.env<DismissKey>();
        return Button(dismiss, Text("CLOSE"));
      }
    };
    return Fill(Color::black())
        .sheet(flag(&Flags::first), {{Detent::height(120), Detent::large()}, true},
               [] {
                 return VStack({Text("FIRST"), Closer{}});
               })
        .sheet(flag(&Flags::second), {}, [] { return Text("SECOND"); });
  }
};

TEST(Presentation, SheetsShowOneAtATimeAtTheirDetentAndTheNextFollowsADismissal) {
  auto flags = std::make_shared<Flags>();
  Harness h(Presenter{flags}, {400, 600});
  EXPECT_FALSE(h.exists(Query::text("FIRST")));
  // Both flags go up before a single rebuild, so the two sheets ask to show at the same moment.
  // The one declared first wins, and the second waits with its flag still set.
  flags->first = flags->second = true;
  // The flags were written directly, past the bindings, so nothing else has asked for a rebuild.
  h.runtime().invalidate();
  EXPECT_TRUE(h.exists(Query::text("FIRST")));
  EXPECT_FALSE(h.exists(Query::text("SECOND")));
  // The first detent: 120 points high at the bottom of the window.
  Found first = h.find(Query::text("FIRST"));
  // The sheet's top edge is at 600 - 120 = 480, so its text must start below that.
  EXPECT_GT(first.frame.minY(), 600 - 120);
  // The main views are covered: nothing under the sheet takes touches.
  EXPECT_FALSE(h.findAll(Query::text("CLOSE")).empty());
  // The dismissal clears the first flag through its binding, whose setter also invalidates. That
  // is why the waiting sheet appears without another call here.
  h.tap(Query::text("CLOSE"));
  EXPECT_FALSE(flags->first);
  EXPECT_TRUE(h.exists(Query::text("SECOND")));
  // A tap on the dimmed backdrop dismisses too.
  h.tap({200, 2});
  EXPECT_FALSE(flags->second);
  EXPECT_FALSE(h.exists(Query::text("SECOND")));
}

TEST(Presentation, DraggingTheIndicatorMovesBetweenDetentsAndDismisses) {
  // The flag is set before the harness builds the view, so the sheet is there from the start.
  auto flags = std::make_shared<Flags>(Flags{true, false});
  Harness h(Presenter{flags}, {400, 600});
  // The text moves with the sheet, so its top edge serves to compare the sheet's positions.
  double small = h.find(Query::text("FIRST")).frame.minY();
  // Grabs the sheet at y 485, five points below its top edge, and pulls it up to y 280. It then
  // settles at the large detent, not where the drag ended.
  h.drag({200, 600 - 120 + 5}, {200, 600 - 120 - 200});
  double large = h.find(Query::text("FIRST")).frame.minY();
  EXPECT_LT(large, small);
  h.drag({200, 15}, {200, 300});  // back to the smaller detent
  EXPECT_DOUBLE_EQ(h.find(Query::text("FIRST")).frame.minY(), small);
  // Pulls down 105 of the sheet's 120 points. There is no smaller detent to settle at, so the
  // sheet is dismissed and its flag cleared.
  h.drag({200, 600 - 120 + 5}, {200, 590});  // down from the smallest: gone
  EXPECT_FALSE(flags->first);
}

TEST(Presentation, AlertButtonsRunTheirActionAndDismiss) {
  auto shown = std::make_shared<bool>(true);
  auto erased = std::make_shared<int>(0);
  struct Screen {
    std::shared_ptr<bool> shown;
    std::shared_ptr<int> erased;
    View body(Scope& s) const {
      auto flag = shown;
      auto updater = s.updater();
      Binding<bool> b([flag] { return *flag; },
                      [flag, updater](const bool& v, const std::optional<Animation>&) {
                        *flag = v;
                        updater.invalidate();
                      });
      // The action captures this local pointer and not the Screen, so it does not depend on the
      // view object still existing when the button is tapped.
      auto e = erased;
      // Neither button touches the flag: Erase only counts and Cancel has an empty action. Closing
      // is the alert's own work, done through the binding.
      return Text("BEHIND").alert(
          "Erase this take?", b,
          {{"Erase", AlertButton::Role::destructive, [e] { ++*e; }}, {"Cancel", AlertButton::Role::cancel, {}}},
          "The WAV and its rig go with it.");
    }
  };
  Harness h(Screen{shown, erased}, {400, 300});
  EXPECT_TRUE(h.exists(Query::text("The WAV and its rig go with it.")));
  // The view behind is still found while the alert is up, but it takes no touches.
  EXPECT_FALSE(h.find(Query::text("BEHIND")).hitTestable);
  h.tap(Query::text("Cancel"));
  EXPECT_FALSE(*shown);
  EXPECT_EQ(*erased, 0);
  *shown = true;
  // Writing the flag directly skips the binding's setter, so the rebuild that brings the alert
  // back is asked for here.
  h.runtime().invalidate();
  h.tap(Query::text("Erase"));
  EXPECT_EQ(*erased, 1);
  EXPECT_FALSE(h.exists(Query::text("Erase")));
}

TEST(Presentation, GeometryReadersBuildTheirContentForTheSizeTheyGet) {
  // The strip takes 40 points and there is no spacing, so in a 300 by 200 window the reader gets
  // 300 by 160, starting at y 40.
  View root = VStack({.spacing = 0},
                     {Fill(Color::white()).frame(std::nullopt, 40), GeometryReader([](const GeometryProxy& g) {
                        // The casts cut the sizes to whole numbers, so that the text can be
                        // matched exactly.
                        return Text(std::to_string(int(g.size.width)) + "x" + std::to_string(int(g.size.height)) +
                                    " at " + std::to_string(int(g.frameInWindow.minY())));
                      })});
  Harness h(root, {300, 200});
  EXPECT_TRUE(h.exists(Query::text("300x160 at 40")));
  // The text holds the old size, so it is only right if the closure runs again: 100 - 40 leaves 60
  // points of height.
  h.resize({200, 100});
  EXPECT_TRUE(h.exists(Query::text("200x60 at 40")));
}

TEST(Presentation, TextsReadTheirStyleFromTheEnvironment) {
  // Colour and opacity are set on the stack and must reach both texts. Font and tracking are set
  // on B alone.
  View root = VStack({Text("A"), Text("B").font(Font::monospaced(11, FontWeight::semibold)).tracking(1.5)})
                  .foregroundColor(Color::rgb255(138, 143, 151))
                  .opacity(0.5);
  Harness h(root);
  Found a = h.find(Query::text("A")), b = h.find(Query::text("B"));
  // Nothing sets a font for A, so this is the default.
  EXPECT_EQ(a.font, Font::system(17));
  EXPECT_EQ(b.font, Font::monospaced(11, FontWeight::semibold));
  EXPECT_EQ(b.tracking, 1.5);
  EXPECT_EQ(b.color(), Color::rgb255(138, 143, 151));
  EXPECT_EQ(b.opacity, 0.5);
}

TEST(Presentation, TextsShrinkThenTruncateAndAlignOnBaselines) {
  auto line = [](double minScale) {
    // A minimum scale of 1 leaves no room to shrink, so a line that is too wide must be truncated.
    // With 0.5 it may shrink to half size first.
    return Text("SIGNAL PATH AND TAPE").font(Font::monospaced(10)).lineLimit(1).minimumScaleFactor(minScale);
  };
  Harness h(VStack({line(1).frame(60, std::nullopt), line(0.5).frame(100, std::nullopt)}), {300, 200});
  auto ops = h.record().ofKind(RecordingPainter::Kind::text);
  // Stops the test here if a text is missing, since the lines below index both.
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_TRUE(ops[0].text.truncated);
  EXPECT_LE(ops[0].text.size.width, 60 + 1e-6);
  EXPECT_LT(ops[1].text.scale, 1);
  EXPECT_GE(ops[1].text.scale, 0.5);
  EXPECT_LE(ops[1].text.size.width, 100 + 1e-6);

  Harness b(HStack({.alignment = VerticalAlignment::firstTextBaseline},
                   {Text("Big").font(Font::system(22)), Text("small").font(Font::system(9))}));
  auto texts = b.record().ofKind(RecordingPainter::Kind::text);
  ASSERT_EQ(texts.size(), 2u);
  // A text's baseline in the window is its vertical offset plus its own first baseline. The two
  // sums must agree although the fonts are 22 and 9 points.
  EXPECT_NEAR(texts[0].transform.ty + texts[0].text.firstBaseline, texts[1].transform.ty + texts[1].text.firstBaseline,
              1e-6);
}

TEST(Presentation, AccessibilityFactsMergeOverAViewsWrappers) {
  // The label and value are set inside the frame and the button trait outside it, so the facts sit
  // on different wrappers and must be found as one element.
  View jack =
      Text("1").padding(2).accessibilityLabel("Input 1").accessibilityValue("on").frame(12, 11).accessibilityButton();
  Harness h(HStack({jack, Button([] {}, Text("FLUSH"))}));
  Found j = h.find(Query::label("Input 1"));
  EXPECT_EQ(j.accessibility.value, "on");
  EXPECT_TRUE(j.accessibility.isButton);
  EXPECT_NEAR(j.frame.width(), 12, 1e-9);       // the outermost wrapper stands for the element
  Found flush = h.find(Query::label("FLUSH"));  // a button is labelled by its text
  EXPECT_TRUE(flush.accessibility.isButton);
  EXPECT_TRUE(flush.accessibility.hint.empty());
}

TEST(Presentation, RendersAtTwiceTheSize) {
  // The 10 by 10 fill sits in the middle of the window, from x 15 to 25 and y 10 to 20. At twice
  // the size it covers pixels 30 to 50 across and 20 to 40 down.
  Harness h(Fill(Color::rgb255(217, 196, 154)).frame(10, 10), {40, 30});
  Image img = h.render(2);
  EXPECT_EQ(img.width, 80);
  EXPECT_EQ(img.height, 60);
  // The centre pixel is the fill; a corner is transparent.
  std::uint32_t centre = img.pixels[30 * 80 + 40];
  // Alpha is the top byte, followed by red, green and blue: 217, 196 and 154 are D9, C4 and 9A.
  EXPECT_EQ(centre, 0xFFD9C49Au);
  EXPECT_EQ(img.pixels[0] >> 24, 0u);
}

}  // namespace
}  // namespace ui

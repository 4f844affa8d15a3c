// Worked examples of the proposal/response layout rules: stacks, priorities, overflow, spacers, frames,
// fixed sizes, padding, overlays and grids, each as a table row of views and the frames they must get.
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/internal/Element.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ui {
namespace {

// A leaf whose length on each axis is the proposal clamped to [min, max], or its ideal when asked for that:
// a stand-in for texts and controls with known flexibility, independent of fonts.
struct ProbeSpec {
  // Each axis needs min ≤ max, since std::clamp is undefined otherwise. The ideal is returned as
  // given, without clamping.
  double minW, idealW, maxW, minH, idealH, maxH;
};

class ProbeElement final : public Element {
 public:
  ProbeElement(const BuildContext& ctx, ProbeSpec s) : Element(ctx), s_(s) {}

 protected:
  // The axes are answered independently. With a width range of 0 to 60, an offer of 96 gives 60
  // and an offer of 40 gives 40; an absent offer gives the ideal, which is how the fixed-size
  // cases get theirs.
  Size sizeThatFits(const ProposedSize& p) override {
    return {p.width ? std::clamp(*p.width, s_.minW, s_.maxW) : s_.idealW,
            p.height ? std::clamp(*p.height, s_.minH, s_.maxH) : s_.idealH};
  }

 private:
  ProbeSpec s_;
};

// The immutable half of the probe: a View holds it through a shared pointer, and each build copies
// the spec into a new element.
class ProbeNode final : public ViewNode {
 public:
  explicit ProbeNode(ProbeSpec s) : s_(s) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<ProbeElement>(ctx, s_);
  }

 private:
  ProbeSpec s_;
};

// Width min…max (ideal = max, like a text), height fixed.
View probe(double minW, double maxW, double h = 20) {
  // Passing h for all three heights makes any height offer clamp to h. The ideal width being the
  // maximum is what makes probe(0, 300) come out 300 wide under fixedSize().
  return View(std::make_shared<ProbeNode>(ProbeSpec{minW, maxW, maxW, h, h, h}));
}

struct LayoutCase {
  const char* name;
  // A callable rather than a finished view, so the view tree is made inside the running test and
  // not during static initialisation.
  std::function<View()> view;
  Size window;
  // Only ids listed here are checked; a view left out, such as an unnamed spacer, shows only
  // through the positions of its neighbours.
  std::map<std::string, Rect> frames;  // by id, in window coordinates
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the parameter.
std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

// Where the id is put decides which rectangle is checked: around a framed view it names the frame,
// inside the frame() call's receiver it names the content.
View id(View v, const char* name) { return v.id(std::string_view(name)); }

// The expected numbers rest on a default stack gap of 8 and on the root being centred in the
// window, so content that is too large gets a negative origin.
const LayoutCase kCases[] = {
    {"equally flexible children share the width",
     [] {
       // One gap leaves 200 - 8 = 192, split into 96 each; b starts at 96 + 8 = 104.
       return HStack({id(Fill(Color::white()), "a"), id(Fill(Color::white()), "b")});
     },
     {200, 100},
     {{"a", {0, 0, 96, 100}}, {"b", {104, 0, 96, 100}}}},
    {"the least flexible child is offered its share first and keeps what it takes",
     [] {
       // b is the less flexible, so it is asked first: offered 96, it takes 60, and a gets 192 -
       // 60 = 132. Asking in source order would leave a at 96.
       return HStack({id(Fill(Color::white()), "a"), id(probe(0, 60), "b")});
     },
     {200, 100},
     {{"a", {0, 0, 132, 100}}, {"b", {140, 40, 60, 20}}}},
    {"a higher layout priority is served first, leaving the others' minimums",
     [] {
       // a's minimum of 50 is held back before b is served, so b gets 192 - 50 = 142 and a is left
       // with exactly 50.
       return HStack({id(probe(50, 100), "a"), id(Fill(Color::white()), "b").layoutPriority(1)});
     },
     {200, 100},
     {{"a", {0, 40, 50, 20}}, {"b", {58, 0, 142, 100}}}},
    {"within a priority group the remaining space is offered to the rest",
     [] {
       // a's minimum is 0, so b is offered all 192 and stops at 150; the remaining 42 go to a.
       return HStack({id(probe(0, 150), "a"), id(probe(0, 150), "b").layoutPriority(1)});
     },
     {200, 100},
     {{"a", {0, 40, 42, 20}}, {"b", {50, 40, 150, 20}}}},
    {"fixed children overflow the stack rather than shrink",
     [] {
       // The row is 150 + 8 + 150 = 308 wide, so centring puts its left edge at (200 - 308) / 2 =
       // -54.
       return HStack({id(Fill(Color::white()).frame(150, 20), "a"), id(Fill(Color::white()).frame(150, 20), "b")});
     },
     {200, 100},
     {{"a", {-54, 40, 150, 20}}, {"b", {104, 40, 150, 20}}}},
    {"a spacer takes the rest and no spacing is put beside it",
     [] {
       // With no gaps, the spacer gets 200 - 120 = 80. It has no height in a row, so its frame
       // sits on the centre line at y = 50.
       return HStack({id(probe(60, 60), "a"), id(Spacer(), "s"), id(probe(60, 60), "b")});
     },
     {200, 100},
     {{"a", {0, 40, 60, 20}}, {"s", {60, 50, 80, 0}}, {"b", {140, 40, 60, 20}}}},
    {"a spacer leaves its neighbours all they want but its own minimum",
     [] {
       // a is offered 160 - 8 = 152, not half the row, and takes 150; the spacer ends with 10.
       return HStack({id(probe(20, 150), "a"), id(Spacer(), "s")});
     },
     {160, 100},
     {{"a", {0, 40, 150, 20}}, {"s", {150, 50, 10, 0}}}},
    {"a spacer keeps its minimum length of 8 even when that overflows",
     [] {
       // The total is 190 + 8 + 10 = 208, which overflows by 8 and so starts at -4.
       return HStack(
           {id(Fill(Color::white()).frame(190, 20), "a"), Spacer(), id(Fill(Color::white()).frame(10, 20), "b")});
     },
     {200, 100},
     {{"a", {-4, 40, 190, 20}}, {"b", {194, 40, 10, 20}}}},
    {"a spacer of minimum length 0 can vanish",
     [] {
       // 190 + 0 + 10 fills the window exactly, so b touches a; a default gap beside the spacer
       // would show here as an overflow.
       return HStack(
           {id(Fill(Color::white()).frame(190, 20), "a"), Spacer(0.0), id(Fill(Color::white()).frame(10, 20), "b")});
     },
     {200, 100},
     {{"a", {0, 40, 190, 20}}, {"b", {190, 40, 10, 20}}}},
    {"a vertical spacer pushes content to the top",
     [] {
       return VStack({id(probe(60, 60), "a"), Spacer()});
     },
     {200, 100},
     {{"a", {70, 0, 60, 20}}}},
    {"explicit spacing replaces the default",
     [] {
       return HStack({.spacing = 2}, {id(probe(10, 10), "a"), id(probe(10, 10), "b")});
     },
     {100, 100},
     {{"a", {39, 40, 10, 20}}, {"b", {51, 40, 10, 20}}}},
    {"vertical stack aligns leading and sizes to its widest child",
     [] {
       // The stack is 60 by 20 + 8 + 20 = 48, centred at (70, 26). Both children share the left
       // edge 70, where centring would put b at 85.
       return VStack({.alignment = HorizontalAlignment::leading}, {id(probe(60, 60), "a"), id(probe(30, 30), "b")});
     },
     {200, 100},
     {{"a", {70, 26, 60, 20}}, {"b", {70, 54, 30, 20}}}},
    {"horizontal stack aligns tops",
     [] {
       return HStack({.alignment = VerticalAlignment::top, .spacing = 0},
                     {id(probe(10, 10, 40), "a"), id(probe(10, 10, 20), "b")});
     },
     {100, 100},
     {{"a", {40, 30, 10, 40}}, {"b", {50, 30, 10, 20}}}},
    {"a frame with only a maximum width grows to the offer",
     [] { return id(id(probe(0, 50), "inner").frame({.maxWidth = kInfinity}), "f"); },
     {200, 100},
     {{"f", {0, 40, 200, 20}}, {"inner", {75, 40, 50, 20}}}},
    {"a frame with only a maximum width stops at it",
     [] { return id(probe(0, 50).frame({.maxWidth = 120}), "f"); },
     {200, 100},
     {{"f", {40, 40, 120, 20}}}},
    {"a frame with only a minimum width holds a small child at the minimum",
     [] { return id(probe(0, 50).frame({.minWidth = 100}), "f"); },
     {200, 100},
     {{"f", {50, 40, 100, 20}}}},
    {"a frame with only a minimum width ends at the offer when its child overflows",
     [] { return id(id(Fill(Color::white()).frame(300, 20), "inner").frame({.minWidth = 100}), "f"); },
     {200, 100},
     {{"f", {0, 40, 200, 20}}, {"inner", {-50, 40, 300, 20}}}},
    {"a frame with both bounds takes the offer clamped into them",
     [] { return id(probe(0, 50).frame({.minWidth = 100, .maxWidth = 150}), "f"); },
     {200, 100},
     {{"f", {25, 40, 150, 20}}}},
    {"a frame with both bounds never goes under its minimum",
     [] { return id(probe(0, 50).frame({.minWidth = 100, .maxWidth = 150}), "f"); },
     {80, 100},
     {{"f", {-10, 40, 100, 20}}}},
    {"a flexible frame asked for its ideal takes the ideal it was given",
     [] { return HStack({id(probe(0, 50).frame({.idealWidth = 70}), "f")}).fixedSize(); },
     {200, 100},
     {{"f", {65, 40, 70, 20}}}},
    {"fixed size proposes the ideal and lets the child overflow",
     [] { return id(probe(0, 300).fixedSize(), "f"); },
     {200, 100},
     {{"f", {-50, 40, 300, 20}}}},
    {"without fixed size the same child accepts the offer",
     [] { return id(probe(0, 300), "f"); },
     {200, 100},
     {{"f", {0, 40, 200, 20}}}},
    {"an overlay is offered the primary's size and never grows it",
     [] { return id(Fill(Color::white()).frame(50, 50), "p").overlay(id(probe(0, 100, 80), "o")); },
     {200, 100},
     {{"p", {75, 25, 50, 50}}, {"o", {75, 10, 50, 80}}}},
    {"an overlay larger than the primary is centred on it",
     [] { return id(Fill(Color::white()).frame(50, 50), "p").overlay(id(Fill(Color::white()).frame(100, 100), "o")); },
     {200, 100},
     {{"p", {75, 25, 50, 50}}, {"o", {50, 0, 100, 100}}}},
    {"a background fills exactly the primary, aligned as asked",
     [] {
       // The background is placed in the primary's 60 by 20 frame, so its corner is (70, 40) and
       // not the window's.
       return id(probe(60, 60), "p").background(id(Fill(Color::white()).frame(10, 10), "b"), Alignment::topLeading());
     },
     {200, 100},
     {{"p", {70, 40, 60, 20}}, {"b", {70, 40, 10, 10}}}},
    {"padding shrinks the offer and grows the answer",
     [] {
       // Each padding takes its share of the offer: 200 - 20 = 180 wide and 100 - 5 = 95 high.
       return id(id(Fill(Color::white()), "inner").padding(Edges::horizontal, 10).padding(Edges::top, 5), "outer");
     },
     {200, 100},
     {{"outer", {0, 0, 200, 100}}, {"inner", {10, 5, 180, 95}}}},
    {"an overlay stack is as big as its largest child and centres the others",
     [] {
       return ZStack({id(probe(40, 40, 40), "a"), id(probe(10, 10, 10), "b")});
     },
     {100, 100},
     {{"a", {30, 30, 40, 40}}, {"b", {45, 45, 10, 10}}}},
    {"empty views take no place and no spacing",
     [] {
       // The stack is 10 + 10 + 10 = 30 wide and starts at 35. A second gap around the empty view
       // would move a to 30.
       return HStack({.spacing = 10}, {id(probe(10, 10), "a"), View(), id(probe(10, 10), "b")});
     },
     {100, 100},
     {{"a", {35, 40, 10, 20}}, {"b", {55, 40, 10, 20}}}},
    {"groups are spliced into the stack",
     [] {
       return HStack({.spacing = 0}, {id(probe(10, 10), "a"), Group({id(probe(10, 10), "b"), id(probe(10, 10), "c")})});
     },
     {100, 100},
     {{"a", {35, 40, 10, 20}}, {"b", {45, 40, 10, 20}}, {"c", {55, 40, 10, 20}}}},
    {"grid columns share the width and rows take their tallest cell",
     [] {
       std::vector<GridItem> cols(3, GridItem::flexible(10, kInfinity, 7));
       // Two column gaps of 7 leave 102, so columns are 34 wide at 0, 41 and 82; a, 20 wide, is
       // centred at 7. The fourth cell wraps, giving rows of 30 and 10 with a gap of 7: 47 in all,
       // starting at 26.5.
       return LazyVGrid(cols, 7,
                        {id(probe(10, 20, 30), "a"), id(Fill(Color::white()).frame(std::nullopt, 20), "b"),
                         id(probe(0, 100, 10), "c"), id(probe(10, 20, 10), "d")});
     },
     {116, 100},
     {{"a", {7, 26.5, 20, 30}}, {"b", {41, 31.5, 34, 20}}, {"c", {82, 36.5, 34, 10}}, {"d", {7, 63.5, 20, 10}}}},
};

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, FramesMatchTheWorkedExample) {
  const LayoutCase& c = GetParam();
  Harness h(c.view(), c.window);
  for (const auto& [name, expected] : c.frames) {
    // Looked up by id, so every name in the table must be attached to a view in that case.
    Rect got = h.find(Query::id(name)).frame;
    // The tolerance absorbs floating-point rounding only. EXPECT rather than ASSERT lets one run
    // report every wrong edge, labelled with the view's id.
    EXPECT_NEAR(got.minX(), expected.minX(), 1e-9) << name;
    EXPECT_NEAR(got.minY(), expected.minY(), 1e-9) << name;
    EXPECT_NEAR(got.width(), expected.width(), 1e-9) << name;
    EXPECT_NEAR(got.height(), expected.height(), 1e-9) << name;
  }
}

// Makes one test per table row, numbered by position, so inserting a row in the middle renumbers
// the tests after it.
INSTANTIATE_TEST_SUITE_P(Rules, LayoutTable, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace ui

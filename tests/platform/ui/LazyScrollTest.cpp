// Lazy stacks and scroll requests: only rows near the visible area are built, scroll requests find rows
// by id whether built or not, animated requests move along their curve, and scrolling can end editing.
#include "platform/ui/LazyStack.h"

#include "platform/ui/Focus.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/TextField.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ui {
namespace {

// A list of `count` rows; row i is `height(i)` high and counts its builds.
struct List {
  int count = 1000;
  std::function<double(int)> height = [](int) { return 30.0; };
  std::shared_ptr<std::optional<ScrollProxy>> proxy = std::make_shared<std::optional<ScrollProxy>>();
  std::shared_ptr<int> builds = std::make_shared<int>(0);

  View body() const {
    std::vector<int> rows;
    for (int i = 0; i < count; ++i) rows.push_back(i);
    auto counter = builds;
    auto rowHeight = height;
    auto slot = proxy;
    return ScrollViewReader([rows, counter, rowHeight, slot](const ScrollProxy& p) {
             *slot = p;
             LazyVStackOptions o;
             o.spacing = 0;
             return ScrollView(
                 Axis::vertical,
                 VStack({.spacing = 0},
                        {Text("HEADER").frame(std::nullopt, 50).id("top"),
                         LazyVStack(o, LazyForEach(
                                           rows, [](int i) { return "row-" + std::to_string(i); },
                                           [counter, rowHeight](int i) {
                                             ++*counter;
                                             return Text("Row " + std::to_string(i)).frame(std::nullopt, rowHeight(i));
                                           }))}));
           })
        .frame(200, 300);
  }
};

std::set<int> builtRows(Harness& h) {
  std::set<int> out;
  for (const std::string& t : h.texts()) {
    if (t.rfind("Row ", 0) == 0) out.insert(std::stoi(t.substr(4)));
  }
  return out;
}

double rowTop(Harness& h, int i) { return h.find(Query::id("row-" + std::to_string(i))).frame.origin.y; }

TEST(LazyStack, BuildsOnlyTheRowsNearTheVisibleArea) {
  List list;
  Harness h(list, {200, 300});
  std::set<int> built = builtRows(h);
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(*built.begin(), 0);
  EXPECT_LT(*built.rbegin(), 40);  // one screen (10 rows) and a screen's margin below, not a thousand
  EXPECT_LT(*list.builds, 100);
  EXPECT_NEAR(rowTop(h, 3), 50 + 90, 0.01);

  h.wheel({100, 150}, 0, 3000);
  built = builtRows(h);
  EXPECT_FALSE(built.count(0));
  EXPECT_TRUE(built.count(100));
  EXPECT_TRUE(built.count(105));
  // Estimated heights are exact for equal rows: row 100 sits where the whole list would put it.
  EXPECT_NEAR(rowTop(h, 100), 50 + 100 * 30 - 3000, 0.01);
  // The content is as long as every row together: the wheel stops at the last row's bottom.
  h.wheel({100, 150}, 0, 1e9);
  EXPECT_NEAR(rowTop(h, 999), 300 - 30, 0.01);
}

TEST(LazyStack, OutsideAScrollViewEveryRowIsBuilt) {
  std::vector<int> rows{1, 2, 3};
  Harness h(LazyVStack(LazyForEach(
                rows, [](int i) { return std::to_string(i); }, [](int i) { return Text("Row " + std::to_string(i)); })),
            {200, 300});
  EXPECT_EQ(builtRows(h), (std::set<int>{1, 2, 3}));
}

TEST(ScrollReader, ScrollsARowToTheTopWhetherBuiltOrNot) {
  // Rows of uneven heights, so the estimates for rows never built are wrong until measured.
  List list;
  list.height = [](int i) { return i % 3 == 0 ? 80.0 : 20.0; };
  Harness h(list, {200, 300});
  struct Case {
    std::string id;
    Point anchor;
    double expectedTop;  // in window coordinates
  };
  const std::vector<Case> cases = {
      {"row-700", UnitPoint::top, 0}, {"row-5", UnitPoint::top, 0},          {"row-402", UnitPoint::center, 150 - 40},
      {"top", UnitPoint::top, 0},     {"row-999", UnitPoint::top, 300 - 80},  // the end stops it short
  };
  for (const Case& c : cases) {
    (*list.proxy)->scrollTo(c.id, c.anchor);
    h.update();

    EXPECT_NEAR(h.find(Query::id(c.id)).frame.origin.y, c.expectedTop, 0.5) << c.id;
  }
  // An id on no view moves nothing.
  double before = rowTop(h, 999);
  (*list.proxy)->scrollTo("no-such-row");
  h.update();
  EXPECT_EQ(rowTop(h, 999), before);
}

TEST(ScrollReader, AnAnimatedRequestMovesAlongItsCurve) {
  List list;
  Harness h(list, {200, 300});
  (*list.proxy)->scrollTo("row-100", UnitPoint::top, Animation::easeInOut(0.25));
  h.update();
  EXPECT_NEAR(rowTop(h, 0), 50, 0.01);  // nothing moved yet
  h.advance(0.125);
  double halfway = h.find(Query::text("HEADER")).frame.origin.y;
  EXPECT_NEAR(halfway, -(50 + 3000) / 2.0, 30);  // ease-in-out is half-way at half time
  h.advance(0.2);
  EXPECT_NEAR(rowTop(h, 100), 0, 0.5);
  EXPECT_FALSE(h.runtime().nextWakeTime());  // at rest: no more frames asked for
  // A wheel turn during an animation takes over from it.
  (*list.proxy)->scrollTo("row-0", UnitPoint::top, Animation::linear(1));
  h.update();
  h.advance(0.1);
  h.wheel({100, 150}, 0, 10);
  double taken = rowTop(h, 100);
  h.advance(1);
  EXPECT_EQ(rowTop(h, 100), taken);
}

TEST(ScrollReader, ScrollingEndsEditingWhereAsked) {
  auto text = std::make_shared<std::string>();
  Binding<std::string> b([text] { return *text; },
                         [text](const std::string& v, const std::optional<Animation>&) { *text = v; });
  for (bool dismisses : {false, true}) {
    std::vector<View> rows{TextField(b).id("field")};
    for (int i = 0; i < 30; ++i) rows.push_back(Text("Row " + std::to_string(i)).frame(std::nullopt, 30));
    Harness h(
        ScrollView(Axis::vertical, VStack(rows)).environment<ScrollDismissesKeyboardKey>(dismisses).frame(200, 300),
        {200, 300});
    h.tap(Query::id("field"));
    ASSERT_TRUE(h.runtime().focus().focusedKey());
    h.wheel({100, 200}, 0, 40);
    EXPECT_EQ(h.runtime().focus().focusedKey().has_value(), !dismisses);
  }
}

}  // namespace
}  // namespace ui

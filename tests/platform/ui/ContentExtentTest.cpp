// Extent preferences: the bounds a view's content reaches in the view's own space, overflow included, whatever
// transform stands above the view.
#include "platform/ui/Preference.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Stacks.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace ui {
namespace {

// Publishes the extent of sample views through a preference and compares it with bounds worked out
// by hand. Each case's view is marked with extentPreference under ExtentKey, then placed beneath a
// scale, an offset and a larger frame. The listener at the root collects what arrives, and the
// harness lays the tree out once. A listed rectangle that came back scaled or shifted would mean
// an outer transform had leaked in.
struct ExtentKey {
  using Value = std::optional<Rect>;
  static Value defaultValue() { return std::nullopt; }
  static void reduce(Value& gathered, const Value& next) {
    // An empty value leaves the gathered one alone; of several set values the last one stays.
    if (next) gathered = next;
  }
};

TEST(ContentExtent, ReachesOverflowAndOffsetsButNotScrolledContentOrOuterTransforms) {
  struct Case {
    const char* name;
    View content;
    Rect extent;
  };
  const View bar = Fill(Color::white()).frame(40, 30);
  // Centred, 60 of bars in a 40 frame begin at (40 - 60) / 2 = -10. Doubled about its centre (20,
  // 15), the bar spans 80 by 60 from (-20, -15).
  const Case cases[] = {
      {"content that fits: the view's own bounds", bar, Rect(0, 0, 40, 30)},
      {"a stack overflowing a fixed frame at the bottom",
       VStack({.spacing = 0}, {bar, bar}).frame(40, 40, Alignment::top()), Rect(0, 0, 40, 60)},
      {"a stack overflowing a centred frame on both edges", VStack({.spacing = 0}, {bar, bar}).frame(40, 40),
       Rect(0, -10, 40, 60)},
      {"an offset child beyond the bounds", bar.offset(5, 50).frame(40, 30), Rect(0, 0, 45, 80)},
      {"a scaled child (about its centre) beyond the bounds", bar.scaleEffect(2).frame(40, 30), Rect(-20, -15, 80, 60)},
      {"a scroll view counts by its window",
       ScrollView(Axis::vertical, VStack({.spacing = 0}, {bar, bar, bar}), false).frame(40, 50), Rect(0, 0, 40, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reported = std::make_shared<std::vector<ExtentKey::Value>>();
    View marked = extentPreference<ExtentKey>(c.content, [](const Rect& r) { return std::optional(r); });
    // Scaled and moved above the marked view: the extent stays in the view's own space.
    View root = marked.scaleEffect(0.5).offset(7, 3).frame(200, 200).onPreferenceChange<ExtentKey>(
        [reported](const ExtentKey::Value& r) { reported->push_back(r); });
    Harness h(root, {200, 200});
    // One report per build; the checks below read the first.
    ASSERT_EQ(reported->size(), 1u);
    ASSERT_TRUE(reported->front().has_value());
    const Rect r = *reported->front();
    EXPECT_NEAR(r.minX(), c.extent.minX(), 1e-9);
    EXPECT_NEAR(r.minY(), c.extent.minY(), 1e-9);
    EXPECT_NEAR(r.width(), c.extent.width(), 1e-9);
    EXPECT_NEAR(r.height(), c.extent.height(), 1e-9);
  }
}

}  // namespace
}  // namespace ui

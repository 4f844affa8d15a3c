// View state keyed by place and id, environment values and objects, settings bound to defaults keys, change
// handlers, appear/disappear handlers and preferences.
#include "platform/ui/Gesture.h"
#include "platform/ui/Preference.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

// A counter that shows "<name> <count>" and counts taps on itself.
struct Counter {
  std::string name;
  View body(Scope& s) const {
    // The count is kept by the scope under the name "count" and not in the struct, because body
    // builds on a Counter value that is made anew for each rebuild. The 0 is only the starting
    // value.
    auto count = s.state<int>("count", 0);
    // The handler copies the state handle, so it can still write after body has returned. One tap
    // on "a 0" stores 1, and the next build shows "a 1".
    return Text(name + " " + std::to_string(*count)).onTapGesture([count] { count.set(*count + 1); });
  }
};

// The order of the counters, shared between the test and the root view it builds.
struct Order {
  std::vector<std::string> names;
  bool withIds = true;
};

// The order is held by shared pointer so that a test can edit the names after handing over the
// root. Nothing observes that plain data, so each edit must be followed by an invalidate.
struct CounterList {
  std::shared_ptr<Order> order;
  View body() const {
    std::vector<View> rows;
    for (const auto& n : order->names) {
      View row = Counter{n};
      // With ids on, a row is identified by its name, so names must be unique within the list.
      // With ids off, only its position tells it apart.
      rows.push_back(order->withIds ? row.id(std::string_view(n)) : row);
    }
    return VStack(std::move(rows));
  }
};

TEST(ViewState, StateBelongsToTheViewsPlaceAndSurvivesRebuilds) {
  auto order = std::make_shared<Order>(Order{{"a", "b"}, false});
  Harness h(CounterList{order});
  h.tap(Query::text("a 0"));
  h.tap(Query::text("a 1"));
  EXPECT_TRUE(h.exists(Query::text("a 2")));
  EXPECT_TRUE(h.exists(Query::text("b 0")));
  // Without ids, swapping the names leaves each count at its position.
  order->names = {"b", "a"};
  // The first place holds 2 and the second holds 0. After the swap the first place is named b,
  // which gives "b 2" and "a 0".
  h.runtime().invalidate();
  EXPECT_TRUE(h.exists(Query::text("b 2")));
  EXPECT_TRUE(h.exists(Query::text("a 0")));
}

TEST(ViewState, StateFollowsExplicitIdsWhenViewsMove) {
  auto order = std::make_shared<Order>(Order{{"a", "b", "c"}, true});
  Harness h(CounterList{order});
  h.tap(Query::text("c 0"));
  order->names = {"c", "a", "b"};
  h.runtime().invalidate();
  // c was tapped once in third place and is now first. Had state stayed with the position, the 1
  // would show beside b, which is now third.
  EXPECT_TRUE(h.exists(Query::text("c 1")));
  EXPECT_TRUE(h.exists(Query::text("a 0")));
  // A view that leaves the tree loses its state; coming back it starts afresh.
  order->names = {"a", "b"};
  h.runtime().invalidate();
  // This update builds the tree without c. Without it the two edits could fall into a single
  // rebuild, and c would never have left.
  h.update();
  order->names = {"a", "b", "c"};
  h.runtime().invalidate();
  EXPECT_TRUE(h.exists(Query::text("c 0")));
}

struct SchemeKey {
  using Value = std::string;
  // This is what a reader gets when no view above it sets the key.
  static std::string defaultValue() { return "plain"; }
};

struct SchemeReader {
  View body(Scope& s) const { return Text("scheme " + s.env<SchemeKey>()); }
};

struct Model {
  int value = 7;
};

struct ModelReader {
  View body(Scope& s) const { return Text("model " + std::to_string(s.environmentObject<Model>().value)); }
};

TEST(ViewState, EnvironmentValuesFlowDownAndTheInnermostWins) {
  // The three readers sit at different depths: one under no setting, one under "outer", and one
  // under both "outer" and its own "inner".
  Harness h(VStack({SchemeReader{}, VStack({SchemeReader{}, View(SchemeReader{}).environment<SchemeKey>("inner")})
                                        .environment<SchemeKey>("outer")}));
  EXPECT_EQ(h.texts(), (std::vector<std::string>{"scheme plain", "scheme outer", "scheme inner"}));
}

TEST(ViewState, EnvironmentObjectsReachEveryViewBelowAndAreRequired) {
  auto model = std::make_shared<Model>();
  Harness h(VStack({ModelReader{}}).environmentObject(model));
  EXPECT_TRUE(h.exists(Query::text("model 7")));
  model->value = 9;
  // Model is a plain struct that announces nothing, so the new value shows only after an
  // invalidate.
  h.runtime().invalidate();
  EXPECT_TRUE(h.exists(Query::text("model 9")));
  // A tree without one fails, and the message names the missing type as written.
  try {
    // The exception is expected while the harness is being constructed, so the next line runs only
    // if nothing was thrown.
    Harness missing(ModelReader{});
    ADD_FAILURE() << "built without its environment object";
  } catch (const std::logic_error& e) {
    // The whole message is compared, so renaming Model or moving it to another namespace means
    // changing this string too.
    EXPECT_EQ(std::string(e.what()), "no environment object of type ui::(anonymous namespace)::Model");
  }
}

struct Counted final : fnd::ObservableObject {
  // The published value is given its owner, which ties an assignment to the object that the views
  // observe.
  fnd::Published<int> count{*this, 0};
};

struct CountReader {
  View body(Scope& s) const { return Text("count " + std::to_string(*s.environmentObject<Counted>().count)); }
};

TEST(ViewState, ViewsReadingAnObservableEnvironmentObjectFollowItsChanges) {
  auto counted = std::make_shared<Counted>();
  Harness h(View(CountReader{}).environmentObject(counted));
  EXPECT_TRUE(h.exists(Query::text("count 0")));
  // There is no invalidate here on purpose: the assignment alone must bring about the rebuild.
  counted->count = 3;
  EXPECT_TRUE(h.exists(Query::text("count 3")));
  // Once no view reads it, its changes no longer rebuild anything.
  h.setRoot(Text("gone"));
  counted->count = 5;
  // A missing wake time shows that the write left no work scheduled.
  EXPECT_FALSE(h.runtime().nextWakeTime().has_value());
}

struct FoldFlag {
  View body(Scope& s) const {
    auto open = s.setting<bool>("bench.up.head", true);
    return Text(*open ? "OPEN" : "FOLDED").onTapGesture([open] { open.set(!*open); });
  }
};

TEST(ViewState, SettingsReadTheirDefaultAndWriteThroughToTheDefaults) {
  Harness h(VStack({FoldFlag{}, FoldFlag{}}));
  // Building both views has read the setting, yet the fallback of true was not stored under the
  // key.
  EXPECT_FALSE(h.defaults().contains("bench.up.head"));
  EXPECT_EQ(h.findAll(Query::text("OPEN")).size(), 2u);
  // Only one of the two views is tapped, but both must fold because the value lives under the
  // shared key.
  h.tap(Query::text("OPEN"));
  EXPECT_EQ(h.defaults().getBool("bench.up.head"), false);
  // Both views read the same key.
  EXPECT_EQ(h.findAll(Query::text("FOLDED")).size(), 2u);
  // A value written elsewhere shows after the next update.
  h.defaults().setBool("bench.up.head", true);
  h.runtime().invalidate();
  EXPECT_EQ(h.findAll(Query::text("OPEN")).size(), 2u);
}

TEST(ViewState, ChangeHandlersRunAfterAChangeButNotForTheFirstValue) {
  auto value = std::make_shared<int>(1);
  auto seen = std::make_shared<std::vector<int>>();
  struct Watcher {
    std::shared_ptr<int> value;
    std::shared_ptr<std::vector<int>> seen;
    View body() const {
      // Each build passes in the current value for comparison. The handler captures its own
      // pointer to the list, so it doesn't depend on this Watcher staying alive.
      return Text("x").onChange<int>(*value, [seen = seen](const int& v) { seen->push_back(v); });
    }
  };
  Harness h(Watcher{value, seen});
  EXPECT_TRUE(seen->empty());
  h.runtime().invalidate();
  h.update();
  EXPECT_TRUE(seen->empty());  // rebuilt with the same value
  *value = 4;
  h.runtime().invalidate();
  h.update();
  EXPECT_EQ(*seen, std::vector<int>{4});
}

TEST(ViewState, AppearAndDisappearFollowTheViewInTheTree) {
  auto shown = std::make_shared<bool>(true);
  auto log = std::make_shared<std::vector<std::string>>();
  struct Maybe {
    std::shared_ptr<bool> shown;
    std::shared_ptr<std::vector<std::string>> log;
    View body() const {
      // The empty view takes the text out of the tree, and that is what sets off the disappear
      // handler.
      if (!*shown) return View();
      // The local copy lets the handlers own the log. Using the member directly would capture
      // this, and the Maybe value may be gone when they run.
      auto l = log;
      return Text("here").onAppear([l] { l->push_back("appear"); }).onDisappear([l] { l->push_back("disappear"); });
    }
  };
  Harness h(Maybe{shown, log});
  h.runtime().invalidate();
  h.update();
  // A rebuild that keeps the text in the tree must not add a second "appear".
  EXPECT_EQ(*log, std::vector<std::string>{"appear"});
  *shown = false;
  h.runtime().invalidate();
  h.update();
  EXPECT_EQ(*log, (std::vector<std::string>{"appear", "disappear"}));
}

struct BoundsKey {
  using Value = std::optional<Rect>;
  static Value defaultValue() { return std::nullopt; }
  static void reduce(Value& gathered, const Value& next) {
    // An empty value never erases one already gathered, and of several real ones the last wins.
    if (next) gathered = next;
  }
};

TEST(ViewState, AnchorPreferencesCarryWindowBoundsUpToReaders) {
  auto reported = std::make_shared<std::vector<std::optional<Rect>>>();
  View marked =
      Fill(Color::white()).frame(40, 20).anchorPreference<BoundsKey>([](const Rect& r) { return std::optional(r); });
  View root = VStack({.spacing = 0}, {Fill(Color::white()).frame(40, 30), marked})
                  .onPreferenceChange<BoundsKey>([reported](const std::optional<Rect>& r) { reported->push_back(r); });
  Harness h(root, {100, 100});
  // This has to be an ASSERT, because front() on an empty vector is undefined.
  ASSERT_EQ(reported->size(), 1u);
  ASSERT_TRUE(reported->front().has_value());
  // The stack is 40 wide and 30 + 20 = 50 high, centred in 100 by 100, so it starts at (30, 25).
  // The marked view lies below the first one's 30, at y = 55.
  EXPECT_EQ(*reported->front(), Rect(30, 55, 40, 20));
  // Unchanged bounds are not reported again.
  h.runtime().invalidate();
  h.update();
  EXPECT_EQ(reported->size(), 1u);
}

}  // namespace
}  // namespace ui

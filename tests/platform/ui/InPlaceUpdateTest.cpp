// Updates in place: a timeline's tick builds, lays out and finalises its own content where it stands, keeping
// every element around it, and what such an update cannot do alone (a new size, a state read inside, views that
// come and go, a running animation) still ends as a whole update would.
#include "platform/foundation/Observable.h"
#include "platform/ui/FrameRenderer.h"
#include "platform/ui/GeometryReader.h"
#include "platform/ui/Preference.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/Timeline.h"
#include "platform/ui/internal/Element.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

using Runs = std::shared_ptr<std::map<std::string, int>>;
using Content = std::function<View(const TimelineContext&)>;

struct Level final : fnd::ObservableObject {
  fnd::Published<int> value{*this, 1};
};

struct Label {
  Runs runs;
  std::string text;
  View body() const {
    ++(*runs)["label"];
    return Text(text);
  }
};

// A bar whose height follows an observed level (animated when the level is set inside an animation).
struct Bar {
  std::shared_ptr<Level> level;
  View body(Scope& scope) const {
    scope.observe(level);
    return Rectangle().fill(Color::gray(0.3)).frame(30, 10.0 * *level->value);
  }
};

// Counts taps of its own, inside the ticking content.
struct Tapper {
  View body(Scope& scope) const {
    State<int> taps = scope.state<int>("taps", 0);
    return Button([taps] { taps.set(*taps + 1); }, Text("tapped " + std::to_string(*taps))).frame(90, 24);
  }
};

// The ticking content deep in a tree, under a geometry reader, as the whole face holds its scopes.
struct Face {
  Runs runs;
  std::shared_ptr<Level> level;
  Content content;
  View body() const {
    ++(*runs)["face"];
    Runs r = runs;
    std::shared_ptr<Level> l = level;
    Content c = content;
    return GeometryReader([r, l, c](const GeometryProxy& proxy) {
      ++(*r)["reader"];
      View ticking = TimelineView(TimelineSchedule::periodic(0, 1.0 / 30), [r, c](const TimelineContext& t) {
        ++(*r)["ticks"];
        return c(t);
      });
      return VStack({Text("width " + std::to_string(int(proxy.size.width))),
                     HStack({Label{r, "left"}, ticking, Text("right"), Bar{l}}).padding(4), Label{r, "below"}})
          .padding(8);
    });
  }
};

int tickOf(const TimelineContext& t) { return int(std::lround(t.time * 30)); }

// One tick on: a hair past it, so that sums of thirtieths never fall short of it.
void tick(Harness& h) { h.advance(1.0 / 30 + 1e-7); }

// A dot sweeping across a box of a fixed size.
View sweep(const TimelineContext& t) {
  return Rectangle().fill(Color::rgb(0.8, 0.2, 0.1)).frame(12, 12).offset(tickOf(t) % 6 * 8 - 20, 0).frame(60, 20);
}

struct Fixture {
  Runs runs = std::make_shared<std::map<std::string, int>>();
  std::shared_ptr<Level> level = std::make_shared<Level>();
  Content content;
  Harness h;
  explicit Fixture(Content c) : content(std::move(c)), h(View(Face{runs, level, content}), {400, 200}) {}
  // The same views built from nothing at this moment, with the same level.
  std::unique_ptr<Harness> fresh() {
    auto l = std::make_shared<Level>();
    l->value.set(*level->value);
    return std::make_unique<Harness>(View(Face{std::make_shared<std::map<std::string, int>>(), l, content}),
                                     Size{400, 200}, h.clock().now());
  }
  // The element the timeline's content stands in (the stack that holds it, beside the left label).
  Element* ticking() { return h.runtime().element(h.find(Query::text("left")).key)->parent()->children()[1].get(); }
};

std::size_t differingPixels(const Image& a, const Image& b) {
  if (a.pixels.size() != b.pixels.size()) return ~std::size_t(0);
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

void collect(Element& e, const Element* skip, std::map<std::uint64_t, Element*>& out) {
  if (&e == skip) return;
  out[e.key()] = &e;
  for (const auto& c : e.children()) collect(*c, skip, out);
}

TEST(InPlaceUpdate, ATickBuildsOnlyTheTimelinesContentAndKeepsEveryElementAroundIt) {
  Fixture f(sweep);
  FrameRenderer renderer(f.h.measurer());
  renderer.render(f.h.runtime(), 2);
  std::map<std::uint64_t, Element*> around;
  collect(*f.h.runtime().layers().front(), f.ticking(), around);
  ASSERT_GT(around.size(), 10u);
  const Rect frame = f.ticking()->frame();
  const std::map<std::string, int> before = *f.runs;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const Element* old = f.ticking();
    f.h.clock().advance(1.0 / 30 + 1e-7);
    const Image& kept = renderer.render(f.h.runtime(), 2);
    EXPECT_NE(f.ticking(), old);
    EXPECT_EQ(f.ticking()->frame(), frame);
    std::size_t moved = 0;
    for (const auto& [key, e] : around) moved += f.h.runtime().element(key) != e;
    EXPECT_EQ(moved, 0u);
    // What the kept frame shows is what the views built from nothing show.
    auto fresh = f.fresh();
    const Image painted = fresh->render(2);
    EXPECT_LE(differingPixels(kept, painted), 2u);
    EXPECT_LE(differingPixels(f.h.render(2), painted), 2u);
  }
  std::map<std::string, int> ran = *f.runs;
  for (const auto& [name, n] : before) ran[name] -= n;
  std::erase_if(ran, [](const auto& kv) { return kv.second == 0; });
  EXPECT_EQ(ran, (std::map<std::string, int>{{"ticks", 8}}));
  // Nothing more to draw until the next tick.
  EXPECT_FALSE(f.h.runtime().needsDisplay());
  ASSERT_TRUE(f.h.runtime().nextWakeTime());
  EXPECT_GT(*f.h.runtime().nextWakeTime(), f.h.clock().now());
  EXPECT_LE(*f.h.runtime().nextWakeTime(), f.h.clock().now() + 1.0 / 30 + 1e-6);
}

// Ticks an update in place cannot finish alone, next to the ordinary ones: each ends as the same views built
// from nothing at that moment show.
TEST(InPlaceUpdate, TicksThatReachBeyondTheirContentEndAsAWholeUpdate) {
  struct Case {
    const char* name;
    Content content;
  };
  const Case cases[] = {
      {"content whose size changes",
       [](const TimelineContext& t) { return Rectangle().frame(10 + 10 * (tickOf(t) % 3), 20); }},
      {"views that come and go",
       [](const TimelineContext& t) {
         return tickOf(t) % 2 ? View(Circle().frame(20, 20)) : View(Text("odd").frame(20, 20));
       }},
      {"a view with a transition that comes and goes",
       [](const TimelineContext& t) {
         return (tickOf(t) % 2 ? View(Circle().transition(Transition::opacity())) : View(Rectangle())).frame(20, 20);
       }},
      {"content that is one component, the same on every tick",
       [tapper = View(Tapper{})](const TimelineContext&) { return tapper; }},
      {"content that stays", sweep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.content);
    FrameRenderer renderer(f.h.measurer());
    renderer.render(f.h.runtime(), 2);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      f.h.clock().advance(1.0 / 30 + 1e-7);
      const Image& kept = renderer.render(f.h.runtime(), 2);
      auto fresh = f.fresh();
      EXPECT_EQ(f.h.find(Query::text("right")).frame, fresh->find(Query::text("right")).frame);
      EXPECT_EQ(f.h.find(Query::text("below")).frame, fresh->find(Query::text("below")).frame);
      EXPECT_LE(differingPixels(kept, fresh->render(2)), 2u);
    }
  }
}

struct ReachKey {
  using Value = double;
  static double defaultValue() { return 0; }
  static void reduce(double& gathered, const double& next) { gathered = std::max(gathered, next); }
};

// A reader above the ticking content hears what it reaches after each tick, as the whole face fits its height to
// what its content reaches.
TEST(InPlaceUpdate, AReaderAboveHearsWhereTheTickingContentReaches) {
  auto make = [](std::shared_ptr<std::vector<double>> heard) {
    View ticking = TimelineView(TimelineSchedule::periodic(0, 1.0 / 30), [](const TimelineContext& t) {
      return Rectangle().frame(20, 20).offset(0, tickOf(t) % 3 * 30).frame(20, 20);
    });
    View content = VStack({Text("above"), HStack({Text("left"), ticking}), Text("below")});
    return GeometryReader([content, heard](const GeometryProxy&) {
      return extentPreference<ReachKey>(content, [](const Rect& extent) { return extent.maxY(); })
          .onPreferenceChange<ReachKey>([heard](const double& reach) { heard->push_back(reach); });
    });
  };
  auto heard = std::make_shared<std::vector<double>>();
  Harness h(make(heard), {200, 200});
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    tick(h);
    auto fresh = std::make_shared<std::vector<double>>();
    Harness from(make(fresh), {200, 200}, h.clock().now());
    ASSERT_FALSE(heard->empty());
    ASSERT_FALSE(fresh->empty());
    EXPECT_EQ(heard->back(), fresh->back());
  }
  // Three ticks reach three depths; the reader heard each change once.
  EXPECT_EQ(heard->size(), 5u);
}

// Ticking content in an overlay or a background, in a component that a later update moves whole: the layer
// lays out the content that took the old one's place.
struct Layered {
  bool behind;
  View body() const {
    View ticking = TimelineView(TimelineSchedule::periodic(0, 1.0 / 30), sweep);
    View plate = Rectangle().fill(Color::gray(0.6)).frame(100, 40);
    return behind ? plate.background(ticking) : plate.overlay(ticking);
  }
};

TEST(InPlaceUpdate, ContentInALayerIsLaidOutAfterItWasReplaced) {
  for (bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "background" : "overlay");
    auto level = std::make_shared<Level>();
    auto make = [behind](std::shared_ptr<Level> l) { return View(VStack({Bar{l}, Layered{behind}})); };
    Harness h(make(level), {200, 200});
    tick(h);
    tick(h);
    level->value.set(4);  // the bar grows: the layer moves down and is laid out again
    h.update();
    tick(h);
    auto fresh = std::make_shared<Level>();
    fresh->value.set(4);
    Harness from(make(fresh), {200, 200}, h.clock().now());
    EXPECT_LE(differingPixels(h.render(2), from.render(2)), 2u);
  }
}

TEST(InPlaceUpdate, StateInsideTheTickingContentIsKeptAcrossTicks) {
  Fixture f([](const TimelineContext& t) {
    return HStack({Tapper{}, Rectangle().frame(10, 10).offset(tickOf(t) % 4, 0)}).frame(110, 24);
  });
  tick(f.h);
  f.h.tap(Query::text("tapped 0"));
  EXPECT_TRUE(f.h.exists(Query::text("tapped 1")));
  for (int i = 0; i < 3; ++i) tick(f.h);
  f.h.tap(Query::text("tapped 1"));
  tick(f.h);
  EXPECT_TRUE(f.h.exists(Query::text("tapped 2")));
}

// A view that leaves the content and comes back on a later tick starts afresh, as after any update it left in.
TEST(InPlaceUpdate, AViewThatLeftTheTickingContentComesBackWithNewState) {
  Fixture f([](const TimelineContext& t) {
    return Rectangle().fill(Color::gray(0.8)).frame(90, 24).overlay(tickOf(t) % 3 != 2 ? View(Tapper{}) : View());
  });
  ASSERT_EQ(std::lround(f.h.clock().now() * 30) % 3, 0);
  f.h.tap(Query::text("tapped 0"));
  tick(f.h);
  EXPECT_TRUE(f.h.exists(Query::text("tapped 1")));
  tick(f.h);
  EXPECT_FALSE(f.h.exists(Query::text("tapped 1")));
  tick(f.h);
  EXPECT_TRUE(f.h.exists(Query::text("tapped 0")));
}

TEST(InPlaceUpdate, ViewsInsideTheTickingContentAppearAndDisappearOnce) {
  auto seen = std::make_shared<std::map<std::string, int>>();
  Fixture f([seen](const TimelineContext& t) {
    View blinking = tickOf(t) % 2
                        ? View(Circle().frame(20, 20).onAppear([seen] { ++(*seen)["appear"]; }).onDisappear([seen] {
                            ++(*seen)["disappear"];
                          }))
                        : View(Rectangle().frame(20, 20));
    return HStack({View(Color::gray(0.5)).frame(20, 20).onAppear([seen] { ++(*seen)["stays"]; }), blinking});
  });
  ASSERT_EQ(std::lround(f.h.clock().now() * 30) % 2, 0);
  EXPECT_EQ((*seen)["stays"], 1);
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    tick(f.h);
    EXPECT_EQ((*seen)["appear"], (i + 1) / 2);
    EXPECT_EQ((*seen)["disappear"], i / 2);
    EXPECT_EQ((*seen)["stays"], 1);
  }
}

TEST(InPlaceUpdate, ATickDuringAnAnimationKeepsItRunning) {
  Fixture f(sweep);
  const std::uint64_t bar = f.h.find(Query::text("right")).key;
  Element* right = f.h.runtime().element(bar);
  Element* barElement = right->parent()->children()[3].get();
  const std::uint64_t barKey = barElement->key();
  f.level->value.set(3);
  f.h.runtime().invalidate(Animation::linear(0.2));
  f.h.update();
  const int ticks = (*f.runs)["ticks"];
  tick(f.h);
  tick(f.h);
  EXPECT_EQ((*f.runs)["ticks"], ticks + 2);
  const double height = f.h.runtime().element(barKey)->presentedFrame().size.height;
  EXPECT_GT(height, 10);
  EXPECT_LT(height, 30);
  EXPECT_TRUE(f.h.runtime().needsDisplay());
  for (int i = 0; i < 6; ++i) tick(f.h);
  EXPECT_DOUBLE_EQ(f.h.runtime().element(barKey)->presentedFrame().size.height, 30);
  EXPECT_LE(differingPixels(f.h.render(2), f.fresh()->render(2)), 2u);
}

}  // namespace
}  // namespace ui

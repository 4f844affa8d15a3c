// Incremental updates: a change rebuilds only the components that read it (their state, an object they
// observe, their timeline's tick); the others keep their elements, state and gestures, and the frame is
// painted again only where it changed.
#include "platform/foundation/Clock.h"
#include "platform/foundation/Observable.h"
#include "platform/ui/FrameRenderer.h"
#include "platform/ui/GeometryReader.h"
#include "tests/support/Harness.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/Timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ui {
namespace {

using Runs = std::shared_ptr<std::map<std::string, int>>;

struct Level final : fnd::ObservableObject {
  fnd::Published<int> value{*this, 0};
};

// Counts its body's runs; shows a tap counter of its own.
struct Sibling {
  Runs runs;
  View body(Scope& scope) const {
    ++(*runs)["sibling"];
    State<int> taps = scope.state<int>("taps", 0);
    return Button([taps] { taps.set(*taps + 1); }, Text("taps " + std::to_string(*taps)));
  }
};

// A knob-like dial turned by taps: its angle is its own state.
struct Dial {
  Runs runs;
  View body(Scope& scope) const {
    ++(*runs)["dial"];
    State<double> angle = scope.state<double>("angle", 0);
    return ZStack({Circle().fill(Color::gray(0.4)),
                   Capsule().fill(Color::white()).frame(4, 20).offset(0, -10).rotationEffect(Angle::ofRadians(*angle))})
        .frame(40, 40)
        .contentShape(Shape::rectangle())
        .onTapGesture([angle] { angle.set(*angle + 0.3); })
        .id("dial");
  }
};

struct Reader {
  Runs runs;
  std::shared_ptr<Level> level;
  View body(Scope& scope) const {
    ++(*runs)["reader"];
    scope.observe(level);
    return Text("level " + std::to_string(*level->value));
  }
};

struct Screen {
  Runs runs;
  std::shared_ptr<Level> level;
  View body() const {
    ++(*runs)["screen"];
    Runs r = runs;
    View ticker = TimelineView(TimelineSchedule::periodic(0, 1.0 / 30), [r](const TimelineContext& t) {
      ++(*r)["ticker"];
      return Text("t " + std::to_string(int(t.time * 30)));
    });
    return VStack({ticker, Sibling{runs}, Dial{runs}, Reader{runs, level}}).frame(300, 300);
  }
};

// The screen inside a geometry reader inside a component, as the whole face stands in the root view; the
// content shows the size it was made for.
struct InReader {
  Runs runs;
  std::shared_ptr<Level> level;
  View body() const {
    ++(*runs)["outer"];
    Runs r = runs;
    std::shared_ptr<Level> l = level;
    return GeometryReader([r, l](const GeometryProxy& proxy) {
      ++(*r)["content"];
      return VStack({Text("width " + std::to_string(int(proxy.size.width))), Screen{r, l}});
    });
  }
};

struct Fixture {
  Runs runs = std::make_shared<std::map<std::string, int>>();
  std::shared_ptr<Level> level = std::make_shared<Level>();
  Harness h;
  explicit Fixture(bool inReader = false)
      : h(inReader ? View(InReader{runs, level}) : View(Screen{runs, level}), {300, 300}) {
    h.update();
  }
  std::map<std::string, int> since(const std::map<std::string, int>& before) {
    std::map<std::string, int> d;
    for (const auto& [k, v] : *runs) {
      auto it = before.find(k);
      if (int n = v - (it == before.end() ? 0 : it->second)) d[k] = n;
    }
    return d;
  }
};

using Counts = std::map<std::string, int>;

TEST(Incremental, AChangeRunsOnlyTheBodiesThatReadIt) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
    Counts ran;
  };
  const Case cases[] = {
      {"ten ticks of the timeline",
       [](Fixture& f) {
         for (int i = 0; i < 10; ++i) f.h.advance(1.0 / 30);
       },
       {{"ticker", 10}}},
      {"the sibling's own state", [](Fixture& f) { f.h.tap(Query::text("taps 0")); }, {{"sibling", 1}}},
      {"the dial turns", [](Fixture& f) { f.h.tap(Query::id("dial")); }, {{"dial", 1}}},
      {"an observed object", [](Fixture& f) { f.level->value.set(3); }, {{"reader", 1}}},
      {"a change from outside every view",
       [](Fixture& f) { f.h.runtime().invalidate(); },
       {{"screen", 1}, {"ticker", 1}, {"sibling", 1}, {"dial", 1}, {"reader", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    Counts before = *f.runs;
    c.change(f);
    f.h.update();
    EXPECT_EQ(f.since(before), c.ran);
  }
}

// The same inside a geometry reader: the reader's content is made again only for a new size (or when the
// component around it runs again), so a tick inside it does not rebuild everything the reader holds.
TEST(Incremental, InsideAGeometryReaderAChangeRunsOnlyTheBodiesThatReadIt) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
    Counts ran;
  };
  const Counts everything = {{"outer", 1},   {"content", 1}, {"screen", 1}, {"ticker", 1},
                             {"sibling", 1}, {"dial", 1},    {"reader", 1}};
  const Case cases[] = {
      {"ten ticks of the timeline",
       [](Fixture& f) {
         for (int i = 0; i < 10; ++i) f.h.advance(1.0 / 30);
       },
       {{"ticker", 10}}},
      {"the sibling's own state", [](Fixture& f) { f.h.tap(Query::text("taps 0")); }, {{"sibling", 1}}},
      {"an observed object", [](Fixture& f) { f.level->value.set(3); }, {{"reader", 1}}},
      {"a new size",
       [](Fixture& f) {
         f.h.resize({320, 300});
       },
       everything},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(true);
    Counts before = *f.runs;
    c.change(f);
    f.h.update();
    EXPECT_EQ(f.since(before), c.ran);
  }
  // What the content shows follows the size, and what was reused still shows its changes.
  Fixture f(true);
  f.h.tap(Query::text("taps 0"));
  f.h.advance(1.0 / 30);
  f.h.resize({320, 300});
  EXPECT_TRUE(f.h.exists(Query::text("width 320")));
  EXPECT_TRUE(f.h.exists(Query::text("taps 1")));
  f.level->value.set(4);
  EXPECT_TRUE(f.h.exists(Query::text("level 4")));
}

// A text a timeline shows is laid out once, however many updates of other timelines come between its ticks
// (the scope at 30 per second, the meters at 20, the board's tiles at 4 take turns in the whole face's updates).
TEST(Incremental, ATextIsNotLaidOutAgainWhenOtherTimelinesTickBetweenItsTicks) {
  struct Counting final : TextMeasurer {
    const TextMeasurer& inner;
    mutable std::map<std::string, int> layouts;
    explicit Counting(const TextMeasurer& m) : inner(m) {}
    TextLayout layout(std::string_view text, const TextStyle& style, double maxWidth, double maxHeight) const override {
      ++layouts[std::string(text)];
      return inner.layout(text, style, maxWidth, maxHeight);
    }
  };
  Harness reference(View(), {10, 10});
  Counting measurer(reference.measurer());
  fnd::ManualClock clock(0);
  Runtime runtime(clock, measurer);
  runtime.setSize({300, 100});
  auto ticking = [](double interval, std::string text) {
    return TimelineView(TimelineSchedule::periodic(0, interval), [text](const TimelineContext& t) {
      return HStack({Text(text).frame(100, 20), Text(std::to_string(int(t.time * 1000))).frame(100, 20)});
    });
  };
  runtime.setRoot(VStack({ticking(1.0 / 4, "SLOW"), ticking(1.0 / 30, "SCOPE"), ticking(1.0 / 100, "FAST")}));
  runtime.update();
  const std::map<std::string, int> first = measurer.layouts;
  int updates = 0;
  while (clock.now() < 2) {
    clock.advance(std::max(0.0, runtime.nextWakeTime().value_or(clock.now()) - clock.now()) + 1e-6);
    runtime.update();
    ++updates;
  }
  EXPECT_GT(updates, 200);
  for (const char* text : {"SLOW", "SCOPE", "FAST"}) EXPECT_EQ(measurer.layouts[text], first.at(text)) << text;
}

// A timeline whose inputs stayed as they were builds nothing at its ticks, even when another timeline ticking in
// the same frames cannot tell and is built (a scope at rest beside a pedal's animation).
TEST(Incremental, ATimelineWhoseInputsStayedIsNotBuiltWhenAnotherTicksWithIt) {
  Harness h(View(), {300, 100});
  h.runtime().setFrameInterval(1.0 / 30);
  int quiet = 0, busy = 0;
  View still = TimelineView(TimelineSchedule::animation(1.0 / 30), [] { return std::uint64_t(7); },
                            [&quiet](const TimelineContext&) {
                              ++quiet;
                              return Text("AT REST").frame(100, 20);
                            });
  View moving = TimelineView(TimelineSchedule::animation(1.0 / 30), [&busy](const TimelineContext& t) {
    ++busy;
    return Text(std::to_string(std::lround(t.time * 30))).frame(100, 20);
  });
  h.runtime().setRoot(VStack({still, moving}));
  h.update();
  const int quietFirst = quiet, busyFirst = busy;
  for (int i = 0; i < 30; ++i) {
    h.clock().advance(std::max(0.0, h.runtime().nextWakeTime().value_or(h.clock().now()) - h.clock().now()) + 1e-6);
    h.runtime().update();
  }
  EXPECT_GE(busy - busyFirst, 25);
  EXPECT_EQ(quiet, quietFirst);
}

TEST(Incremental, ReusedViewsKeepTheirStateAndGesturesAndShowChanges) {
  Fixture f;
  f.h.tap(Query::text("taps 0"));
  f.h.advance(5.0 / 30);  // the timeline rebuilds around the sibling
  EXPECT_TRUE(f.h.exists(Query::text("taps 1")));
  f.h.tap(Query::text("taps 1"));  // the reused button still takes taps
  EXPECT_TRUE(f.h.exists(Query::text("taps 2")));
  f.level->value.set(7);
  EXPECT_TRUE(f.h.exists(Query::text("level 7")));
  EXPECT_TRUE(f.h.exists(Query::text("t " + std::to_string(int((100 + 5.0 / 30) * 30)))));
}

// A parent whose body is not run again (only its child's state changed) still hears the object it observes.
TEST(Incremental, WhatABodyReadStaysReadWhileOnlyViewsInsideItAreRebuilt) {
  struct Child {
    int shown;
    View body(Scope& scope) const {
      State<int> n = scope.state<int>("n", 0);
      return Button([n] { n.set(*n + 1); }, Text(std::to_string(shown) + "/" + std::to_string(*n)));
    }
  };
  struct Parent {
    std::shared_ptr<Level> level;
    View body(Scope& scope) const {
      scope.observe(level);
      return VStack({Child{*level->value}});
    }
  };
  auto level = std::make_shared<Level>();
  Harness h(Parent{level}, {200, 100});
  h.tap(Query::text("0/0"));
  h.tap(Query::text("0/1"));
  level->value.set(5);
  EXPECT_TRUE(h.exists(Query::text("5/2")));
}

// A component inside a geometry reader that sits in another component (as the whole face stands in the root
// view): a change it reads, made without animation, shows at once, texts and sheets alike.
TEST(Incremental, AChangeReachesAComponentInsideAGeometryReader) {
  struct Inner {
    std::shared_ptr<Level> level;
    View body(Scope& scope) const {
      scope.observe(level);
      auto l = level;
      Binding<bool> shown([l] { return *l->value > 0; },
                          [l](const bool& v, const std::optional<Animation>&) {
                            if (!v) l->value.set(0);
                          });
      return Text("inner " + std::to_string(*level->value)).sheet(shown, SheetOptions{}, [] { return Text("SHEET"); });
    }
  };
  struct Outer {
    std::shared_ptr<Level> level;
    View body(Scope&) const {
      auto l = level;
      return GeometryReader([l](const GeometryProxy&) { return View(Inner{l}); });
    }
  };
  auto level = std::make_shared<Level>();
  Harness h(Outer{level}, {200, 100});
  EXPECT_TRUE(h.exists(Query::text("inner 0")));
  level->value.set(1);
  h.update();
  h.finishAnimations();
  EXPECT_TRUE(h.exists(Query::text("inner 1")));
  EXPECT_TRUE(h.exists(Query::text("SHEET")));
}

TEST(Incremental, ATurningDialDamagesOnlyItsOwnCorner) {
  Fixture f;
  FrameRenderer renderer(f.h.measurer());
  renderer.render(f.h.runtime(), 2);
  Rect dial = f.h.find(Query::id("dial")).frame;
  f.h.tap(Query::id("dial"));
  const Image& kept = renderer.render(f.h.runtime(), 2);
  ASSERT_FALSE(renderer.damage().empty());
  for (const Rect& r : renderer.damage()) {
    EXPECT_LE(r.width() * r.height(), 2 * dial.width() * dial.height());
    EXPECT_FALSE(r.intersection(dial).isEmpty());
  }
  EXPECT_EQ(kept, f.h.render(2));
}

// A bar as tall as the level: the views under it move when the level changes, without being rebuilt.
struct Grower {
  std::shared_ptr<Level> level;
  View body(Scope& scope) const {
    scope.observe(level);
    return Rectangle().fill(Color::gray(0.2)).frame(50, 10 + 10 * *level->value);
  }
};

// Renders the next kept frame and compares it with the views painted from nothing: a stray antialiased pixel at
// the edge of a repainted rectangle is allowed; stale drawing is not.
void expectFrameMatchesAWholePainting(FrameRenderer& renderer, Harness& h, double scale) {
  const Image& kept = renderer.render(h.runtime(), scale);
  const Image fresh = h.render(scale);
  ASSERT_EQ(kept.pixels.size(), fresh.pixels.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < kept.pixels.size(); ++i) differing += kept.pixels[i] != fresh.pixels[i];
  EXPECT_LE(differing, 2u);
}

TEST(Incremental, FramesOfKeptViewsMatchFramesPaintedFromNothing) {
  Runs runs = std::make_shared<std::map<std::string, int>>();
  auto level = std::make_shared<Level>();
  View ticker = TimelineView(TimelineSchedule::periodic(0, 1.0 / 30), [](const TimelineContext& t) {
    return Rectangle().fill(Color::rgb(0.8, 0.2, 0.1)).frame(12, 12).offset(std::fmod(t.time * 300, 200) - 100, 0);
  });
  Harness h(VStack({Grower{level}, Dial{runs}, ticker, Sibling{runs}}).frame(300, 300), {300, 300});
  FrameRenderer renderer(h.measurer());
  renderer.render(h.runtime(), 2);
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"a tick", [&] { h.clock().advance(1.0 / 30); }},
      {"the views under the bar move down", [&] { level->value.set(2); }},
      {"a tick after the move", [&] { h.clock().advance(1.0 / 30); }},
      {"the dial turns", [&] { h.tap(Query::id("dial")); }},
      {"they move up again", [&] { level->value.set(0); }},
      {"an animated move",
       [&] { h.runtime().updater().withAnimation(Animation::linear(0.2), [&] { level->value.set(3); }); }},
      {"halfway", [&] { h.clock().advance(0.1); }},
      {"the end", [&] { h.clock().advance(0.15); }},
      {"a tick at rest", [&] { h.clock().advance(1.0 / 30); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    expectFrameMatchesAWholePainting(renderer, h, 2);
  }
}

// A bar that grows with the level, and a badge that slides in over it while the level is up.
struct Badge {
  std::shared_ptr<Level> level;
  View body(Scope& scope) const {
    scope.observe(level);
    View badge;
    if (*level->value > 0) {
      badge = Text("ON").padding(6).background(Color::rgb(0.2, 0.5, 0.8))
                  .transition(Transition::move(Edges::top).combined(Transition::opacity()))
                  .id("badge");
    }
    return ZStack({Rectangle().fill(Color::gray(0.2)).frame(50, 10 + 10 * *level->value), badge}, Alignment::top())
        .animation(Animation::linear(0.3), *level->value);
  }
};

// Views on their way somewhere (a move, a view sliding in, one sliding out) show otherwise each frame without
// changing: a frame that kept what they drew before would show them where they were.
TEST(Incremental, FramesOfViewsOnTheirWayMatchFramesPaintedFromNothing) {
  auto level = std::make_shared<Level>();
  View ticker = TimelineView(TimelineSchedule::periodic(0, 1.0 / 30), [](const TimelineContext& t) {
    return Rectangle().fill(Color::rgb(0.8, 0.2, 0.1)).frame(12, 12).offset(std::fmod(t.time * 300, 200) - 100, 0);
  });
  Harness h(VStack({Badge{level}, Rectangle().fill(Color::gray(0.5)).frame(80, 20), ticker}).frame(300, 300),
            {300, 300});
  h.runtime().setFrameInterval(1.0 / 30);
  FrameRenderer renderer(h.measurer());
  renderer.render(h.runtime(), 1);
  const std::pair<const char*, int> moves[] = {{"the bar grows and the badge slides in", 3},
                                               {"the bar shrinks and the badge slides out", 0}};
  for (const auto& [what, value] : moves) {
    level->value.set(value);
    for (int frame = 0; frame < 12; ++frame) {
      SCOPED_TRACE(std::string(what) + ", frame " + std::to_string(frame));
      if (frame > 0) h.clock().advance(1.0 / 30);
      expectFrameMatchesAWholePainting(renderer, h, 1);
      // On the frame clock the next frame of the animation is a tick away, not at once.
      const std::optional<double> wake = h.runtime().nextWakeTime();
      ASSERT_TRUE(wake.has_value());
      EXPECT_GT(*wake, h.clock().now());
      EXPECT_LE(*wake, h.clock().now() + 1.0 / 30 + 1e-9);
    }
  }
}

// A clock that moves on by `step` seconds every time it is read, as a real clock moves between the reads of one
// frame.
class RunningClock final : public fnd::Clock {
 public:
  double now() const override { return now_ += step; }
  std::chrono::system_clock::time_point date() const override { return {}; }
  double step = 0;

 private:
  mutable double now_ = 100;
};

// On a clock that moves while a frame is made, the frame's recording (which decides what is painted again) and
// its painting show each animation at one point of its way: the last frame of a move or a fade is drawn where it
// changed, and the frame kept at rest is the whole painting.
TEST(Incremental, AtTheEndOfAnimationsOnARunningClockTheKeptFrameIsAWholePainting) {
  auto level = std::make_shared<Level>();
  RunningClock clock;
  PangoTextMeasurer text;
  Runtime runtime(clock, text);
  runtime.setRoot(VStack({Badge{level}, Rectangle().fill(Color::gray(0.5)).frame(80, 20)}).frame(300, 300));
  runtime.setSize({300, 300});
  runtime.setFrameInterval(1.0 / 60);
  FrameRenderer renderer(text);
  // Steps from a fraction of a frame's reads to a good part of the animation's length between its recording and
  // its painting.
  for (const auto& [scale, step] : {std::pair{1.0, 0.0002}, {1.0, 0.001}, {1.5, 0.0005}, {1.5, 0.002}, {2.0, 0.004}}) {
    clock.step = step;
    for (int value : {3, 0, 2, 0}) {
      SCOPED_TRACE("level " + std::to_string(value) + " at scale " + std::to_string(scale) + ", clock step " +
                   std::to_string(step));
      level->value.set(value);
      // Frames as a window draws them, when they are due, until nothing moves (the clock moves on as it is read).
      renderer.render(runtime, scale);
      for (int turn = 0; turn < 100000 && runtime.nextWakeTime(); ++turn) {
        if (runtime.needsDisplay()) renderer.render(runtime, scale);
      }
      ASSERT_FALSE(runtime.nextWakeTime());
      const Image& kept = renderer.image();
      const Image whole = HeadlessBackend(runtime, text).render(scale);
      ASSERT_EQ(kept.pixels.size(), whole.pixels.size());
      std::size_t differing = 0;
      for (std::size_t i = 0; i < kept.pixels.size(); ++i) differing += kept.pixels[i] != whole.pixels[i];
      EXPECT_EQ(differing, 0u);
    }
  }
}

}  // namespace
}  // namespace ui

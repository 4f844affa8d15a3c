// Time: timeline schedules, animations with named curves, animated state changes and transitions, all driven
// by the harness's manual clock.
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/Timeline.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
namespace {

TEST(Timeline, PeriodicTicksFallOnTheGridFromTheStart) {
  struct Case {
    double start, interval, now, current;
    std::optional<double> next;
  };
  const Case cases[] = {
      {10, 0.25, 10, 10, 10.25},
      {10, 0.25, 10.3, 10.25, 10.5},
      {10, 0.25, 9, 9, 10},           // before the start: the first tick is the start
      {10, 0, 12, 12, std::nullopt},  // no interval: never ticks again
  };
  for (const auto& c : cases) {
    TimelineTicks t = timelineTicks(TimelineSchedule::periodic(c.start, c.interval), c.now);
    EXPECT_DOUBLE_EQ(t.current, c.current) << c.now;
    EXPECT_EQ(t.next, c.next) << c.now;
  }
  EXPECT_EQ(timelineTicks(TimelineSchedule::animation(1.0 / 30), 5).next, 5 + 1.0 / 30);
  EXPECT_FALSE(timelineTicks(TimelineSchedule::animation(1.0 / 30, true), 5).next);
}

TEST(Timeline, OnAFrameClockEachFrameTakesTheTicksThatFallInIt) {
  const double f = 1.0 / 30;
  struct Case {
    const char* name;
    TimelineSchedule schedule;
    double now, current, next, wake;
  };
  const Case cases[] = {
      // A 1/20 s animation: ticks at 0.05 steps from zero, whatever time the update comes; the frame from 0.1 to
      // 0.133 takes the tick at 0.1, the one from 0.133 the tick at 0.15.
      {"animation, on its frame", TimelineSchedule::animation(0.05), 3 * f, 3 * f, 0.15, 4 * f},
      {"animation, 4 ms late", TimelineSchedule::animation(0.05), 3 * f + 0.004, 3 * f, 0.15, 4 * f},
      {"animation, the next frame", TimelineSchedule::animation(0.05), 4 * f + 0.004, 4 * f, 0.2, 6 * f},
      {"1/30 animation, 5 ms late", TimelineSchedule::animation(f), 7 * f + 0.005, 7 * f, 8 * f, 8 * f},
      // A periodic tick between two frames is taken by the earlier one, and a late update does not skip it.
      {"periodic, a tick inside the frame", TimelineSchedule::periodic(0.01, f), 1 * f + 0.005, 0.01 + f, 0.01 + 2 * f,
       2 * f},
      {"periodic, a hair after a frame", TimelineSchedule::periodic(3 * f + 1e-8, f), 3 * f + 0.004, 3 * f + 1e-8,
       4 * f + 1e-8, 4 * f},
      {"periodic, before the start", TimelineSchedule::periodic(10 * f + 0.01, f), 2 * f, 2 * f, 10 * f + 0.01,
       10 * f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimelineTicks t = timelineTicks(c.schedule, c.now, f);
    EXPECT_NEAR(t.current, c.current, 1e-9);
    ASSERT_TRUE(t.next && t.wake);
    EXPECT_NEAR(*t.next, c.next, 1e-9);
    EXPECT_NEAR(*t.wake, c.wake, 1e-9);
  }
}

TEST(Timeline, ATickWhoseInputsAreUnchangedBuildsNothing) {
  auto builds = std::make_shared<int>(0);
  auto input = std::make_shared<std::uint64_t>(1);
  View root = TimelineView(
      TimelineSchedule::periodic(100, 0.25), [input] { return *input; },
      [builds, input](const TimelineContext&) {
        ++*builds;
        return Text("v" + std::to_string(*input));
      });
  for (double frame : {0.0, 1.0 / 30}) {
    SCOPED_TRACE(frame);
    *builds = 0;
    *input = 1;
    Harness h(root);  // the clock starts at 100
    h.runtime().setFrameInterval(frame);
    h.update();
    h.record();
    const int first = *builds;
    // Four ticks with the input as it was: nothing is built or drawn, the wakes go on at the tick rate (on
    // the frame at or after each tick).
    auto toNextWake = [&](int tick) {
      const auto wake = h.runtime().nextWakeTime();
      ASSERT_TRUE(wake);
      EXPECT_LE(*wake, 100 + 0.25 * tick + 1e-9);
      EXPECT_GT(*wake, 100 + 0.25 * tick - frame - 1e-9);
      h.advance(*wake - h.clock().now());
    };
    for (int i = 1; i <= 4; ++i) {
      toNextWake(i);
      EXPECT_FALSE(h.runtime().needsDisplay());
    }
    EXPECT_EQ(*builds, first);
    // A changed input is built at the next tick, and not before.
    *input = 2;
    h.advance(0.1);
    EXPECT_EQ(*builds, first);
    toNextWake(5);
    EXPECT_EQ(*builds, first + 1);
    EXPECT_TRUE(h.runtime().needsDisplay());
    EXPECT_TRUE(h.exists(Query::text("v2")));
  }
}

TEST(Timeline, ContentIsRebuiltAtEachTickAndTheRuntimeWakesForIt) {
  auto builds = std::make_shared<int>(0);
  View root = TimelineView(TimelineSchedule::periodic(100, 0.25), [builds](const TimelineContext& c) {
    ++*builds;
    return Text("t=" + std::to_string(int(std::round((c.time - 100) * 100))));
  });
  Harness h(root);  // the clock starts at 100
  EXPECT_TRUE(h.exists(Query::text("t=0")));
  EXPECT_EQ(h.runtime().nextWakeTime(), 100.25);
  int before = *builds;
  h.advance(0.1);
  EXPECT_EQ(*builds, before);  // not due yet
  h.advance(0.2);
  EXPECT_TRUE(h.exists(Query::text("t=25")));
  EXPECT_EQ(h.runtime().nextWakeTime(), 100.5);
}

TEST(Timeline, AHiddenWindowTicksNothingAndResumesAtOnceWhenShown) {
  auto builds = std::make_shared<int>(0);
  View root = TimelineView(TimelineSchedule::periodic(100, 1.0 / 60), [builds](const TimelineContext& c) {
    ++*builds;
    return Text("t=" + std::to_string(int(std::round((c.time - 100) * 60))));
  });
  Harness h(root);
  h.runtime().setScenePhase(ScenePhase::background);
  h.update();
  const int hidden = *builds;
  for (int i = 0; i < 60; ++i) {
    h.advance(1.0 / 60);
    EXPECT_FALSE(h.runtime().needsDisplay());
    EXPECT_FALSE(h.runtime().nextWakeTime());
  }
  EXPECT_EQ(*builds, hidden);
  h.runtime().setScenePhase(ScenePhase::active);
  EXPECT_TRUE(h.runtime().needsDisplay());
  EXPECT_EQ(h.runtime().nextWakeTime(), h.clock().now());
  h.update();
  EXPECT_FALSE(h.exists(Query::text("t=0")));  // the tick of the second that went by while hidden
  EXPECT_EQ(*builds, hidden + 1);
}

TEST(Animation, NamedCurvesStartAtZeroEndAtOneAndShapeTheWayBetween) {
  const Animation linear = Animation::linear(1), in = Animation::easeIn(1), out = Animation::easeOut(1),
                  inOut = Animation::easeInOut(1);
  for (const Animation& a : {linear, in, out, inOut}) {
    EXPECT_EQ(a.progress(0), 0);
    EXPECT_EQ(a.progress(1), 1);
    EXPECT_EQ(a.progress(2), 1);
  }
  EXPECT_DOUBLE_EQ(linear.progress(0.25), 0.25);
  EXPECT_LT(in.progress(0.25), 0.25);
  EXPECT_GT(out.progress(0.25), 0.25);
  EXPECT_NEAR(inOut.progress(0.5), 0.5, 1e-9);
  // An under-damped spring overshoots and settles; a critically damped one does not overshoot.
  Animation bouncy = Animation::spring(0.5, 0.3);
  double peak = 0;
  for (double t = 0; t < bouncy.duration(); t += 0.01) peak = std::max(peak, bouncy.progress(t));
  EXPECT_GT(peak, 1.05);
  EXPECT_EQ(bouncy.progress(bouncy.duration()), 1);
  Animation firm = Animation::spring(0.5, 1);
  for (double t = 0; t < firm.duration(); t += 0.01) EXPECT_LE(firm.progress(t), 1 + 1e-12);
}

struct Fader {
  View body(Scope& s) const {
    auto lit = s.state<bool>("lit", false);
    return Fill(Color::white()).frame(50, 50).id("box").opacity(*lit ? 1 : 0.2).onTapGesture([lit] {
      lit.set(!*lit, Animation::linear(1));
    });
  }
};

TEST(Animation, AnAnimatedStateChangeMovesTheValueAlongTheCurve) {
  Harness h(Fader{}, {100, 100});
  EXPECT_NEAR(h.find(Query::id("box")).opacity, 0.2, 1e-9);
  h.tap({50, 50});
  EXPECT_NEAR(h.find(Query::id("box")).opacity, 0.2, 1e-9);
  h.advance(0.5);
  EXPECT_NEAR(h.find(Query::id("box")).opacity, 0.6, 1e-9);
  EXPECT_EQ(h.runtime().nextWakeTime(), h.clock().now());  // frames wanted while it runs
  h.finishAnimations();
  EXPECT_NEAR(h.find(Query::id("box")).opacity, 1.0, 1e-9);
  EXPECT_FALSE(h.runtime().nextWakeTime().has_value());
}

TEST(Animation, AnAnimationModifierAnimatesWhenItsValueChanges) {
  auto wide = std::make_shared<bool>(false);
  struct Bar {
    std::shared_ptr<bool> wide;
    View body() const {
      return Fill(Color::white()).frame(*wide ? 100 : 20, 10).id("bar").animation(Animation::easeOut(0.2), *wide);
    }
  };
  Harness h(Bar{wide}, {200, 100});
  auto presentedWidth = [&] {
    double w = 0;
    for (const auto& op : h.record().ofKind(RecordingPainter::Kind::fill)) w = std::max(w, op.frame.width());
    return w;
  };
  EXPECT_EQ(presentedWidth(), 20);
  *wide = true;
  h.runtime().invalidate();
  h.update();
  EXPECT_EQ(h.find(Query::id("bar")).frame.width(), 100);  // the layout is final at once
  h.advance(0.1);
  double mid = presentedWidth();
  EXPECT_GT(mid, 60);  // ease-out: more than half-way at half time
  EXPECT_LT(mid, 100);
  h.advance(0.1);
  EXPECT_EQ(presentedWidth(), 100);
}

TEST(Animation, TransitionsMoveAndFadeViewsInAndOut) {
  auto shown = std::make_shared<bool>(false);
  struct Toast {
    std::shared_ptr<bool> shown;
    View body() const {
      View toast =
          *shown ? Text("HELLO").transition(Transition::move(Edges::top).combined(Transition::opacity())) : View();
      return ZStack({Fill(Color::black()), toast}).animation(Animation::linear(0.2), *shown);
    }
  };
  Harness h(Toast{shown}, {200, 100});
  auto helloOps = [&] {
    std::vector<RecordingPainter::Op> out;
    for (const auto& op : h.record().ofKind(RecordingPainter::Kind::text)) out.push_back(op);
    return out;
  };
  *shown = true;
  h.runtime().invalidate();
  h.update();
  EXPECT_TRUE(helloOps().empty());  // fully faded at the start: nothing to draw
  h.advance(0.1);
  auto ops = helloOps();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_NEAR(ops[0].opacity, 0.5, 1e-9);
  Found f = h.find(Query::text("HELLO"));
  EXPECT_NEAR(ops[0].transform.ty, f.frame.minY() - f.frame.height() / 2, 1e-6);  // half-way down from above
  h.advance(0.2);
  // Leaving: the text is gone from the tree at once but painted while it fades out.
  *shown = false;
  h.runtime().invalidate();
  h.update();
  EXPECT_FALSE(h.exists(Query::text("HELLO")));
  h.advance(0.1);
  ops = helloOps();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_NEAR(ops[0].opacity, 0.5, 1e-9);
  h.advance(0.2);
  EXPECT_TRUE(helloOps().empty());
  EXPECT_FALSE(h.runtime().nextWakeTime().has_value());
}

}  // namespace
}  // namespace ui

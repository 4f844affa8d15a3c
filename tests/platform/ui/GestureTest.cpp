// Gestures and input: taps, double taps, drags with their distance and coordinate spaces, simultaneous
// recognition, long presses, buttons, hit-testing rules, raw multi-touch, drag and drop, cancellation.
#include "platform/ui/DragDrop.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Stacks.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

using Log = std::shared_ptr<std::vector<std::string>>;
// Drives views with simulated pointers and checks which callbacks run, in what order and with
// which points. Most tests share one pattern: callbacks append words to a shared log, the harness
// taps, drags or advances its clock, and the log is compared as a whole, so an extra or misplaced
// call fails as surely as a lost one. The log is a shared pointer because views and gestures are
// copied into the tree while the test keeps reading it. Later tests add raw touches, drops and
// scroll views, where several recognisers compete for one pointer.
Log makeLog() { return std::make_shared<std::vector<std::string>>(); }

// A square filled all over, so that a touch at any point of it hits; a clear one would let touches
// through.
View pad(const char* id) { return Fill(Color::white()).frame(100, 100).id(std::string_view(id)); }

TEST(Gestures, TheInnermostTapWinsAndOuterOnesStayQuiet) {
  auto log = makeLog();
  View inner = Fill(Color::white()).frame(20, 20).onTapGesture([log] { log->push_back("inner"); }).id("inner");
  View outer = ZStack({Fill(Color::white()).frame(100, 100), inner}).onTapGesture([log] { log->push_back("outer"); });
  Harness h(outer, {100, 100});
  // The inner view's centre lies over both views, while (5, 5) lies over the outer one alone.
  h.tap(Query::id("inner"));
  h.tap({5, 5});
  EXPECT_EQ(*log, (std::vector<std::string>{"inner", "outer"}));
}

TEST(Gestures, ATapThatMovesTooFarIsNoTap) {
  auto log = makeLog();
  Harness h(pad("p").onTapGesture([log] { log->push_back("tap"); }), {100, 100});
  // One point past the slop, then one point short of it. The first drag leaves the log empty, so
  // the single entry at the end belongs to the second.
  h.drag({50, 50}, {50, 50 + kTapSlop + 1});
  EXPECT_TRUE(log->empty());
  h.drag({50, 50}, {50, 50 + kTapSlop - 1});
  EXPECT_EQ(log->size(), 1u);
}

TEST(Gestures, DoubleTapNeedsTwoTapsCloseInTime) {
  auto log = makeLog();
  Harness h(pad("p").onTapGesture(2, [log] { log->push_back("double"); }), {100, 100});
  h.tap({50, 50});
  // Lets the first tap expire, so that the next one starts a new count.
  h.advance(kDoubleTapInterval + 0.05);
  h.tap({50, 50});
  EXPECT_TRUE(log->empty());
  h.doubleTap({50, 50});
  // The late tap and the pair right after it make one double tap between them, not two.
  EXPECT_EQ(log->size(), 1u);
}

TEST(Gestures, DragWaitsForItsMinimumDistanceAndReportsLocalPoints) {
  auto log = makeLog();
  DragGesture g;
  g.minimumDistance = 10;
  g.onChanged = [log](const DragValue& v) {
    log->push_back("changed " + std::to_string(int(v.location.x)) + "," + std::to_string(int(v.translation.x)));
  };
  g.onEnded = [log](const DragValue&) { log->push_back("ended"); };
  // The pad is offset by 50 inside the window: local x = window x - 50.
  Harness h(HStack({.spacing = 0}, {Fill(Color::clear()).frame(50, 10), pad("p").gesture(g)}), {150, 100});
  h.drag({60, 50}, {80, 50}, 4);  // moves of 5, 10, 15, 20
  // The moves reach window x 65, 70, 75 and 80. The first has gone 5 and is held back; the second
  // reaches the minimum of 10 exactly, which is enough. Its local x is 70 - 50 = 20, and the
  // translation counts from the touch-down, not from where the drag was recognised.
  EXPECT_EQ(*log, (std::vector<std::string>{"changed 20,10", "changed 25,15", "changed 30,20", "ended"}));
}

TEST(Gestures, GlobalDragsReportWindowPoints) {
  auto log = makeLog();
  DragGesture g;
  g.minimumDistance = 0;
  g.coordinateSpace = CoordinateSpace::global;
  g.onChanged = [log](const DragValue& v) { log->push_back(std::to_string(int(v.location.x))); };
  Harness h(HStack({.spacing = 0}, {Fill(Color::clear()).frame(50, 10), pad("p").gesture(g)}), {150, 100});
  // The pad begins at x = 50, so local points would have logged 10 and 20 here.
  h.drag({60, 50}, {70, 50}, 1);
  // A zero-distance drag reports the touch-down point at once.
  EXPECT_EQ(*log, (std::vector<std::string>{"60", "70"}));
}

TEST(Gestures, HitTestingAndLocalPointsFollowRotation) {
  auto log = makeLog();
  DragGesture g;
  g.minimumDistance = 0;
  g.onChanged = [log](const DragValue& v) {
    // Rounded before the cast: a quarter turn leaves tiny errors, and 9.9999 would be cut to 9.
    log->push_back(std::to_string(int(std::round(v.location.x))) + "," + std::to_string(int(std::round(v.location.y))));
  };
  // A 100x20 bar turned a quarter turn about its centre stands upright in the middle of a 100x100 window.
  Harness h(Fill(Color::white()).frame(100, 20).gesture(g).rotationEffect(Angle::ofDegrees(90)), {100, 100});
  h.tap({50, 10});  // on the turned bar, near what was its left end
  h.tap({10, 50});  // where the bar lay before turning: nothing there now
  // From the centre, (50, 10) is (0, -40). Undoing the clockwise quarter turn gives (-40, 0),
  // which from the bar's own centre (50, 10) is the local point (10, 10).
  EXPECT_EQ(*log, (std::vector<std::string>{"10,10"}));
}

TEST(Gestures, DragAndDoubleTapRecognisedTogether) {
  auto log = makeLog();
  DragGesture drag;
  drag.minimumDistance = 0;
  drag.onChanged = [log](const DragValue&) { log->push_back("drag"); };
  drag.onEnded = [log](const DragValue&) { log->push_back("end"); };
  // With no minimum distance the drag is recognised at touch-down, and a plain winner would cancel
  // the double tap. Joined like this, both run to their end, and on the second release the drag
  // reports before the double tap does.
  Gesture both = Gesture(drag).simultaneously(TapGesture{2, [log] { log->push_back("double"); }});
  Harness h(pad("p").gesture(both), {100, 100});
  h.doubleTap({50, 50});
  EXPECT_EQ(*log, (std::vector<std::string>{"drag", "end", "drag", "end", "double"}));
}

TEST(Gestures, AWinningDragCancelsOtherGesturesUnlessSimultaneous) {
  auto log = makeLog();
  DragGesture inner;
  inner.onChanged = [log](const DragValue&) { log->push_back("inner"); };
  DragGesture outer;
  outer.onChanged = [log](const DragValue&) { log->push_back("outer"); };
  DragGesture watcher;
  watcher.onChanged = [log](const DragValue&) { log->push_back("watcher"); };
  View v = pad("p").gesture(inner).gesture(outer).simultaneousGesture(watcher);
  Harness h(v, {100, 100});
  // Two moves of 15. All three drags have the same default minimum distance, so nesting decides:
  // the inner one wins, the outer one stays silent, and the watcher hears both moves after it.
  h.drag({50, 50}, {50, 80}, 2);
  EXPECT_EQ(*log, (std::vector<std::string>{"inner", "watcher", "inner", "watcher"}));
}

TEST(Gestures, LongPressFiresWhenHeldAndNotWhenMovedAway) {
  auto log = makeLog();
  Harness h(pad("p").onLongPressGesture(0.5, [log] { log->push_back("long"); }), {100, 100});
  h.longPress({50, 50}, 0.4);
  EXPECT_TRUE(log->empty());
  h.longPress({50, 50}, 0.6);
  EXPECT_EQ(log->size(), 1u);
  // No wake-up may stay scheduled once the presses are over, or an idle window would keep waking.
  EXPECT_FALSE(h.runtime().nextWakeTime().has_value());
}

TEST(Gestures, FilledShapesTakeTouchesInsideAndStrokedOnesOnlyOnTheirLine) {
  auto log = makeLog();
  View below = pad("below").onTapGesture([log] { log->push_back("below"); });
  View ring = Circle().stroke(Color::white(), 4).frame(100, 100).onTapGesture([log] { log->push_back("ring"); });
  View disc = Circle().fill(Color::white()).frame(40, 40).onTapGesture([log] { log->push_back("disc"); });
  Harness h(ZStack({below, ring, disc}), {100, 100});
  h.tap({50, 50});  // the disc
  h.tap({50, 25});  // inside the ring, off the disc: passes through to what lies below
  h.tap({50, 1});   // on the ring's line
  h.tap({2, 2});    // the corner: outside the circle
  EXPECT_EQ(*log, (std::vector<std::string>{"disc", "below", "ring", "below"}));
}

TEST(Gestures, DisabledButtonsDoNothingAndHitTestingOffPassesTouchesThrough) {
  auto log = makeLog();
  View button = Button([log] { log->push_back("button"); }, Text("GO")).disabled(true);
  Harness h(button, {100, 100});
  // A disabled button can still be found by its text; it is the tap that has no effect.
  EXPECT_FALSE(h.find(Query::text("GO")).enabled);
  h.tap(Query::text("GO"));
  EXPECT_TRUE(log->empty());

  View below = pad("below").onTapGesture([log] { log->push_back("below"); });
  View above = pad("above").onTapGesture([log] { log->push_back("above"); }).allowsHitTesting(false);
  Harness h2(ZStack({below, above}), {100, 100});
  EXPECT_FALSE(h2.find(Query::id("above")).hitTestable);
  h2.tap({50, 50});
  // The log is still empty from the disabled button, so this one entry also shows that the view
  // above took nothing.
  EXPECT_EQ(*log, std::vector<std::string>{"below"});
}

TEST(Gestures, ButtonsTakeTapsOnTheirDrawnPartsOrTheirContentShape) {
  auto log = makeLog();
  // A label with a clear gap between two texts: the gap takes no taps until the content shape says so.
  auto label = [] { return HStack({.spacing = 40}, {Text("A"), Text("B")}); };
  Harness h(Button([log] { log->push_back("plain"); }, label()), {200, 100});
  Found a = h.find(Query::text("A"));
  // Halfway across the spacing of 40, taken from the laid-out frame because the width of the text
  // depends on the font.
  Point gap{a.frame.maxX() + 20, a.frame.midY()};
  h.tap(gap);
  EXPECT_TRUE(log->empty());
  h.setRoot(Button([log] { log->push_back("shaped"); }, label().contentShape(Shape::rectangle())));
  // The content shape changes where touches land, not the layout, so the point found for the first
  // button still lies in the gap of the second.
  h.tap(gap);
  EXPECT_EQ(*log, std::vector<std::string>{"shaped"});
  // The button is one element to accessibility, labelled with its texts joined by a space.
  EXPECT_TRUE(h.find(Query::label("A B")).accessibility.isButton);
}

// A raw touch surface that logs its touches.
struct TouchLog final : TouchHandler {
  std::vector<std::string> events;
  // Writes one entry per touch, as phase, pointer id and x cut to a whole number: "began 2 60".
  void add(const char* what, const std::vector<Touch>& ts) {
    for (const auto& t : ts) {
      events.push_back(std::string(what) + " " + std::to_string(t.id) + " " + std::to_string(int(t.location.x)));
    }
  }
  void touchesBegan(const std::vector<Touch>& t) override { add("began", t); }
  void touchesMoved(const std::vector<Touch>& t) override { add("moved", t); }
  void touchesEnded(const std::vector<Touch>& t) override { add("ended", t); }
  void touchesCancelled(const std::vector<Touch>& t) override { add("cancelled", t); }
};

TEST(Gestures, RawTouchViewsGetEveryPointerAndACancelWhenRemoved) {
  auto touches = std::make_shared<TouchLog>();
  auto shown = std::make_shared<bool>(true);
  struct Surface {
    std::shared_ptr<TouchLog> handler;
    std::shared_ptr<bool> shown;
    View body() const { return *shown ? TouchView(handler).frame(100, 100) : Fill(Color::white()).frame(100, 100); }
  };
  Harness h(Surface{touches, shown}, {100, 100});
  h.pointer(1, PointerEvent::Phase::began, {10, 10});
  h.pointer(2, PointerEvent::Phase::began, {60, 10});
  h.pointer(1, PointerEvent::Phase::moved, {20, 10});
  h.pointer(1, PointerEvent::Phase::ended, {20, 10});
  *shown = false;
  // The flag is a plain bool behind a pointer, which the runtime cannot see change, so the rebuild
  // has to be asked for.
  h.runtime().invalidate();
  // The rebuild takes the touch view out while pointer 2 is still down, and the cancel is sent
  // then. Pointer 1 has already ended and gets none.
  h.update();
  h.pointer(2, PointerEvent::Phase::ended, {70, 10});  // too late: already cancelled
  EXPECT_EQ(touches->events,
            (std::vector<std::string>{"began 1 10", "began 2 60", "moved 1 20", "ended 1 20", "cancelled 2 60"}));
}

TEST(Gestures, ADragWhoseViewLeavesTheTreeIsCancelled) {
  auto log = makeLog();
  auto shown = std::make_shared<bool>(true);
  struct Maybe {
    std::shared_ptr<bool> shown;
    Log log;
    View body() const {
      DragGesture g;
      g.minimumDistance = 0;
      // A plain capture cannot name a member. The local copy lets the callbacks hold the log
      // itself and not the view they were made in.
      auto l = log;
      g.onChanged = [l](const DragValue&) { l->push_back("changed"); };
      g.onEnded = [l](const DragValue&) { l->push_back("ended"); };
      g.onCancelled = [l] { l->push_back("cancelled"); };
      return *shown ? pad("p").gesture(g) : View();
    }
  };
  Harness h(Maybe{shown, log}, {100, 100});
  h.pointer(0, PointerEvent::Phase::began, {50, 50});
  *shown = false;
  h.runtime().invalidate();
  h.update();
  h.pointer(0, PointerEvent::Phase::moved, {50, 60});
  h.pointer(0, PointerEvent::Phase::ended, {50, 60});
  // "changed" comes from the touch-down, as the minimum distance is 0. Once cancelled, the drag
  // hears neither the later move nor the release, so a gesture ends in one way, not two.
  EXPECT_EQ(*log, (std::vector<std::string>{"changed", "cancelled"}));
}

// Logs each step of a drop under its own name, so that two targets can share one log and show
// their order. What performDrop returns is the answer the source's end callback receives, logged
// as "taken" or "not taken".
struct LoggingDrop final : DropDelegate {
  Log log;
  std::string name;
  bool accept = true;
  void dropEntered(const DropInfo& i) override { log->push_back(name + " entered " + i.items.at(0).text); }
  std::optional<DropOperation> dropUpdated(const DropInfo&) override {
    // Updates repeat as the pointer moves. Logging a run of them once keeps the expected list
    // independent of the number of steps.
    if (log->empty() || log->back() != name + " updated") log->push_back(name + " updated");
    return DropOperation::move;
  }
  void dropExited(const DropInfo&) override { log->push_back(name + " exited"); }
  bool performDrop(const DropInfo& i) override {
    log->push_back(name + " perform " + i.items.at(0).text);
    return accept;
  }
};

TEST(Gestures, DragAndDropVisitsTargetsAndTellsTheSourceHowItEnded) {
  auto log = makeLog();
  auto a = std::make_shared<LoggingDrop>();
  a->log = log;
  a->name = "A";
  auto b = std::make_shared<LoggingDrop>();
  b->log = log;
  b->name = "B";
  View source =
      pad("src").onDrag([] { return DragItem{"4"}; }, [log](bool ok) { log->push_back(ok ? "taken" : "not taken"); });
  View root = HStack({.spacing = 0}, {source.onDrop(a), pad("b").onDrop(b)});
  Harness h(root, {200, 100});
  // The source is a drop target too, so the drag begins over A, and A must be left before B is
  // entered.
  h.dragAndDrop({50, 50}, {150, 50}, 10);
  EXPECT_EQ(*log, (std::vector<std::string>{"A entered 4", "A updated", "A exited", "B entered 4", "B updated",
                                            "B perform 4", "taken"}));
  log->clear();
  // Cancelled over B: the target is told of the exit first, then the source hears that nothing was
  // taken. No drop is performed.
  h.drag({50, 50}, {150, 50}, 10, 0.016, /*cancel=*/true);
  EXPECT_EQ(log->back(), "not taken");
  EXPECT_EQ((*log)[log->size() - 2], "B exited");
}

// A drag source in a vertical scroll view beside a drop target, driven by pointer paths of 1-point steps.
struct ScrolledSourceFixture {
  Log log = makeLog();
  std::shared_ptr<LoggingDrop> target = std::make_shared<LoggingDrop>();
  std::unique_ptr<Harness> h;

  // Builds a 200 by 200 window: on the left six pads, 600 high, seen through 200; on the right the
  // target, from x = 100. With or without the scroll view the source lies at the top left, so the
  // same paths fit both. That is why the plain column is aligned to the top; centred, it would
  // begin at (200 - 600) / 2 = -200.
  explicit ScrolledSourceFixture(bool inScrollView) {
    target->log = log;
    target->name = "T";
    Log l = log;
    std::vector<View> rows;
    rows.push_back(
        pad("src").onDrag([] { return DragItem{"tile"}; }, [l](bool ok) { l->push_back(ok ? "taken" : "not taken"); }));
    for (int i = 1; i < 6; ++i) rows.push_back(pad("row"));
    View column = VStack({.spacing = 0}, std::move(rows));
    View left =
        inScrollView ? ScrollView(Axis::vertical, column).frame(100, 200) : column.frame(100, 200, Alignment::top());
    h = std::make_unique<Harness>(HStack({.spacing = 0}, {left, pad("target").frame(100, 200).onDrop(target)}),
                                  Size{200, 200});
  }
  // Down at `from`, held `hold` seconds, then 1-point steps 8 ms apart to `to`, and up.
  void finePath(Point from, Point to, double hold) {
    h->pointer(0, PointerEvent::Phase::began, from);
    h->advance(hold);
    // The longer axis sets the count, so no step exceeds 1 point on either axis: (50, 50) to (150,
    // 50) takes 100. With equal ends there are no steps, and the division below is not reached.
    int steps = int(std::ceil(std::max(std::abs(to.x - from.x), std::abs(to.y - from.y))));
    for (int i = 1; i <= steps; ++i) {
      h->advance(0.008);
      h->pointer(0, PointerEvent::Phase::moved, from + (to - from) * (double(i) / steps));
    }
    h->pointer(0, PointerEvent::Phase::ended, to);
  }
  // Zero at rest, negative once the content has scrolled up.
  double srcTop() { return h->find(Query::id("src")).frame.minY(); }
};

TEST(Gestures, InScrollViewsAHeldSourceDragsAndAnAxisMoveScrolls) {
  struct Case {
    const char* name;
    bool inScrollView;
    double hold;
    Point to;
    const char* ended;  // what the source heard: "" when nothing was lifted
    double scroll;      // how far the content moved up
  };
  // In a scroll view the hold decides: 0.6 seconds lifts the source, 0.3 does not. Once lifted, a
  // move along the axis carries the source and scrolls nothing, and (50, 20) is not over the
  // target, hence "not taken". Moved at once from y = 50 to 10, the content follows by 40. Moved
  // across at once, it neither drags nor scrolls.
  const Case cases[] = {
      {"held, then carried across", true, 0.6, {150, 50}, "taken", 0},
      {"held, then carried along the axis", true, 0.6, {50, 20}, "not taken", 0},
      {"moved along the axis at once", true, 0, {50, 10}, "", 40},
      {"moved across at once", true, 0, {150, 50}, "", 0},
      {"held too briefly", true, 0.3, {150, 50}, "", 0},
      {"outside a scroll view, at once", false, 0, {150, 50}, "taken", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrolledSourceFixture f(c.inScrollView);
    f.finePath({50, 50}, c.to, c.hold);
    // The target writes to the same log, but the source is told last, so the last entry is its
    // answer.
    EXPECT_EQ(f.log->empty() ? "" : f.log->back(), c.ended);
    EXPECT_NEAR(f.srcTop(), -c.scroll, 1e-9);
  }
}

TEST(Gestures, TheLiftedViewIsDrawnUnderThePointerDuringTheDrag) {
  ScrolledSourceFixture f(true);
  f.h->pointer(0, PointerEvent::Phase::began, {50, 50});
  f.h->advance(0.6);
  for (int x = 51; x <= 80; ++x) f.h->pointer(0, PointerEvent::Phase::moved, {double(x), 57});
  // The source's white square is filled twice: in place, and moved with the pointer (+30, +7) inside a
  // see-through layer.
  auto squares = [&] {
    std::vector<RecordingPainter::Op> out;
    for (const auto& op : f.h->record().ofKind(RecordingPainter::Kind::fill)) {
      // The size leaves out the 100 by 200 target, and the limit on y leaves out the rows below,
      // which begin at 100. The lifted copy, 7 down, stays in.
      if (op.targetFrame().size == Size{100, 100} && op.targetFrame().minY() < 50) out.push_back(op);
    }
    return out;
  };
  auto during = squares();
  ASSERT_EQ(during.size(), 2u);
  // Painting order matters: the lifted copy comes second and so lies on top.
  EXPECT_EQ(during[0].targetFrame().origin, (Point{0, 0}));
  EXPECT_EQ(during[1].targetFrame().origin, (Point{30, 7}));
  EXPECT_LT(during[1].opacity, 1);
  // Released over the source and not the target; the copy goes even though nothing took it.
  f.h->pointer(0, PointerEvent::Phase::ended, {80, 57});
  EXPECT_EQ(squares().size(), 1u);  // gone once dropped
}

TEST(Gestures, ScrollViewsScrollByDragAndWheelWithinTheirContent) {
  std::vector<View> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(Fill(Color::white()).frame(100, 50).id(std::int64_t(i)));
  Harness h(ScrollView(Axis::vertical, VStack({.spacing = 0}, std::move(rows))).frame(100, 200), {100, 200});
  EXPECT_EQ(h.find(Query::id("0")).frame.minY(), 0);
  // The content follows the whole 100 points of the drag; none are lost to recognising it.
  h.drag({50, 150}, {50, 50}, 5);
  EXPECT_NEAR(h.find(Query::id("0")).frame.minY(), -100, 1e-9);
  // The furthest offset is 500 - 200 = 300, where the last row's bottom meets the window's edge at
  // 200. The wheel back by 2000 stops at 0 in the same way.
  h.wheel({50, 50}, 0, 1000);  // clamped at the end: 500 of content in a 200 window
  EXPECT_NEAR(h.find(Query::id("9")).frame.maxY(), 200, 1e-9);
  h.wheel({50, 50}, 0, -2000);
  EXPECT_NEAR(h.find(Query::id("0")).frame.minY(), 0, 1e-9);
}

}  // namespace
}  // namespace ui

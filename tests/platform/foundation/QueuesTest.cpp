// Executors: virtual time, ordering, repeating timers, the main queue's drain and serial threads.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Queues.h"

namespace {

// Hands closures to each executor through post, postAfter and repeating, then checks which ran, in
// what order and at what time. The manual executor and the main queue run their tasks inside
// advance or drain, mostly over a clock the test moves itself, so exact times can be compared. The
// serial queue and the pool run tasks on threads of their own, so those tests share atomics, or
// read plain variables only after sync has returned.
TEST(ManualExecutor, RunsTasksInDeadlineOrderAtTheirOwnTimes) {
  fnd::ManualExecutor ex(10.0);
  std::vector<std::pair<std::string, double>> seen;
  auto note = [&](std::string what) { seen.emplace_back(what, ex.clock().now()); };
  ex.postAfter(2.0, [&] { note("b"); });
  ex.postAfter(1.0, [&] {
    note("a");
    ex.postAfter(0.5, [&] { note("a+0.5"); });
    ex.post([&] { note("a now"); });
  });
  ex.post([&] { note("first"); });
  EXPECT_EQ(ex.pending(), 3u);

  // A step of zero still runs what is due now: "first" at 10.0, while "a" waits for 11.0 and "b"
  // for 12.0.
  EXPECT_EQ(ex.advance(0.0), 1u);
  // Tasks posted during the step count too if they fall inside it: "a" at 11.0 adds one for 11.0
  // and one for 11.5, which makes three.
  EXPECT_EQ(ex.advance(1.9), 3u);
  EXPECT_EQ(seen.back().first, "a+0.5");  // the window ends at 11.9: "b" waits
  EXPECT_EQ(ex.advance(0.1), 1u);
  ASSERT_EQ(seen.size(), 5u);
  const std::vector<std::pair<std::string, double>> want = {
      {"first", 10.0}, {"a", 11.0}, {"a now", 11.0}, {"a+0.5", 11.5}, {"b", 12.0}};
  EXPECT_DOUBLE_EQ(ex.clock().now(), 12.0);
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seen[i].first, want[i].first);
    EXPECT_DOUBLE_EQ(seen[i].second, want[i].second);
  }
}

TEST(ManualExecutor, RepeatingTimerFiresOnScheduleAndStopsWhenDestroyed) {
  fnd::ManualExecutor ex;
  std::vector<double> ticks;
  {
    fnd::Timer timer = ex.repeating(1.0, 0.5, [&] { ticks.push_back(ex.clock().now()); });
    ex.advance(0.99);
    EXPECT_TRUE(ticks.empty());
    ex.advance(1.01);  // to 2.0
    // A tick due exactly where the step ends is included.
    EXPECT_EQ(ticks, (std::vector<double>{1.0, 1.5, 2.0}));
    EXPECT_TRUE(timer.active());
  }
  // The timer was destroyed at 2.0, so its tick for 2.5 must neither run nor stay counted as
  // pending.
  ex.advance(5.0);
  EXPECT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ex.pending(), 0u);
}

TEST(ManualExecutor, TimerCancelledFromItsOwnTaskRunsNoMore) {
  fnd::ManualExecutor ex;
  int runs = 0;
  // Declared ahead of the assignment so that the task can capture it by reference and cancel it
  // during its second run, at 1.0.
  fnd::Timer timer;
  timer = ex.repeating(0.0, 1.0, [&] {
    if (++runs == 2) timer.cancel();
  });
  ex.advance(10.0);
  EXPECT_EQ(runs, 2);
}

TEST(MainQueue, DrainRunsDueTasksAndLeavesNewOnesForTheNextDrain) {
  fnd::ManualClock clock(100.0);
  fnd::MainQueue q(clock);
  std::vector<int> order;
  q.post([&] {
    order.push_back(1);
    q.post([&] { order.push_back(3); });
  });
  q.post([&] { order.push_back(2); });
  q.postAfter(0.25, [&] { order.push_back(4); });
  int wakes = 0;
  // Installed when three tasks are already queued; with the timer added below, the count must
  // still come to one wake.
  q.setWakeHandler([&] { ++wakes; });
  fnd::Timer t = q.repeating(0.1, 0.1, [&] { order.push_back(9); });
  EXPECT_EQ(wakes, 1);

  EXPECT_EQ(q.drain(), 2u);
  EXPECT_TRUE(q.isCurrent());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_DOUBLE_EQ(*q.timeUntilNext(), 0.0);  // the task posted while draining
  EXPECT_EQ(q.drain(), 1u);
  ASSERT_TRUE(q.timeUntilNext());
  EXPECT_NEAR(*q.timeUntilNext(), 0.1, 1e-9);
  clock.advance(0.3);
  q.drain();
  // At 100.3 the timer, with its period of 0.1, has fallen behind, yet this drain runs it once and
  // not once per missed tick. It was due at 100.1, ahead of 4 at 100.25.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 9, 4}));
  t.cancel();
  clock.advance(1.0);
  EXPECT_EQ(q.drain(), 0u);
  EXPECT_FALSE(q.timeUntilNext());
}

TEST(MainQueue, WaitAndDrainWakesForAPostFromAnotherThread) {
  fnd::MainQueue q;
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    q.post([&] { ran = true; });
  });
  const auto start = std::chrono::steady_clock::now();
  while (!ran && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) q.waitAndDrain(5.0);
  poster.join();
  EXPECT_TRUE(ran);
  // One wait may last 5 seconds, so ending in under 4 shows that the post woke it and not the
  // timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(SerialQueue, RunsInOrderOnOneNamedThread) {
  fnd::SerialQueue q("k72au.rig.mirror");
  std::vector<int> order;
  std::string name;
  std::thread::id first;
  std::atomic<bool> sameThread{true};
  for (int i = 0; i < 100; ++i) {
    q.post([&, i] {
      if (i == 0) {
        first = std::this_thread::get_id();
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name = buf;
      } else if (std::this_thread::get_id() != first) {
        sameThread = false;
      }
      order.push_back(i);
    });
  }
  // Returns after the 100 tasks queued before it, so the plain variables they wrote can be read
  // here without a lock.
  q.sync([] {});
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[std::size_t(i)], i);
  EXPECT_TRUE(sameThread);
  EXPECT_EQ(name, "k72au.rig.mirro");  // the system keeps the first 15 bytes
  EXPECT_FALSE(q.isCurrent());
  bool inside = false;
  q.sync([&] { inside = q.isCurrent(); });
  EXPECT_TRUE(inside);
}

TEST(SerialQueue, DestructionJoinsAndDropsTasksNotStarted) {
  std::atomic<int> ran{0};
  // Tasks not yet started are dropped, so the test must see this flag before it leaves the block,
  // or the first task might never run.
  std::atomic<bool> started{false};
  {
    fnd::SerialQueue q("k72.test");
    q.post([&] {
      started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ++ran;
    });
    q.postAfter(30.0, [&] { ++ran; });
    // Declared after the queue and therefore destroyed before it.
    fnd::Timer t = q.repeating(60.0, 1.0, [&] { ++ran; });
    while (!started) std::this_thread::yield();
  }
  EXPECT_EQ(ran, 1);  // the running task finished; the later ones never run
}

// A queue that stays (the process's pool) is stopped instead: the same join, and what is posted later neither
// runs nor keeps what it holds; stopping again and destroying it afterwards are harmless.
TEST(SerialQueue, StopJoinsAndLaterPostsNeverRun) {
  std::atomic<int> ran{0};
  std::atomic<bool> started{false};
  fnd::SerialQueue q("k72.test");
  q.post([&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++ran;
  });
  q.postAfter(30.0, [&] { ++ran; });
  while (!started) std::this_thread::yield();
  q.stop();
  EXPECT_EQ(ran, 1);
  auto held = std::make_shared<int>(0);
  q.post([&ran, held] { ++ran; });
  q.postAfter(0.0, [&ran, held] { ++ran; });
  fnd::Timer t = q.repeating(0.0, 0.001, [&ran, held] { ++ran; });
  // Three closures copied the pointer; a count of 1 means that the stopped queue kept none of
  // them.
  EXPECT_EQ(held.use_count(), 1);
  q.stop();
  // Twenty periods of the 1 ms timer, time enough for a wrongly accepted task to show in the
  // count.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ran, 1);
}

TEST(SerialQueue, TimerRunsRepeatedlyOnTheQueue) {
  fnd::SerialQueue q("k72.test");
  std::atomic<int> ticks{0};
  fnd::Timer t = q.repeating(0.0, 0.005, [&] { ++ticks; });
  const auto start = std::chrono::steady_clock::now();
  while (ticks < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GE(ticks, 3);
  t.cancel();
  // A tick may already be running when the timer is cancelled; this lets it finish, so the count
  // read next is final.
  q.sync([] {});
  const int after = ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(ticks, after);
}

TEST(GlobalPool, RunsWork) {
  std::atomic<int> done{0};
  for (int i = 0; i < 10; ++i) fnd::globalPool().post([&] { ++done; });
  const auto start = std::chrono::steady_clock::now();
  while (done < 10 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(done, 10);
}

}  // namespace

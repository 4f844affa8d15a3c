// The executors: the main queue (drained by the UI's idle call or the CLI loop), named serial
// queues (one thread each), the small global pool, and the manual executor with virtual time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Executor.h"

namespace fnd {

// Names the calling thread (the system keeps the first 15 bytes).
void setCurrentThreadName(const std::string& name);

// The main thread's queue. Any thread may post; only the main thread drains.
class MainQueue final : public Executor {
 public:
  explicit MainQueue(const Clock& clock = systemClock());
  void post(Task task) override;
  void postAfter(double seconds, Task task) override;
  [[nodiscard]] Timer repeating(double firstDelay, double interval, Task task) override;
  const Clock& clock() const override { return clock_; }

  // Runs the tasks due now, in order; tasks they post wait for the next drain. Returns how many ran.
  std::size_t drain();
  // Seconds until the next task is due (0 when one is due), nothing when the queue is idle.
  std::optional<double> timeUntilNext() const;
  // Waits at most `maxSeconds` for a task to fall due (or be posted), then drains.
  std::size_t waitAndDrain(double maxSeconds);
  // Called on the posting thread after every post, so an event loop can wake up to drain.
  void setWakeHandler(std::function<void()> wake);
  // True on the thread that drains this queue (the main thread), once it has drained.
  bool isCurrent() const;

 private:
  void added();

  const Clock& clock_;
  Schedule schedule_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::function<void()> wake_;
  std::thread::id drainer_;
};

// The process's main queue, made on first use and never destroyed (other threads may post to it while the
// process's exit handlers run).
MainQueue& mainQueue();

// A queue of tasks run by its own threads: one thread makes a serial queue, several a pool. The
// threads are named after the label. Stopping or destroying the queue drops the tasks not yet started
// and joins its threads (a task running on one finishes first).
class ThreadQueue : public Executor {
 public:
  ThreadQueue(std::string label, int threads);
  ~ThreadQueue() override;
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  void post(Task task) override;
  void postAfter(double seconds, Task task) override;
  [[nodiscard]] Timer repeating(double firstDelay, double interval, Task task) override;
  const Clock& clock() const override { return systemClock(); }

  // Runs `task` on the queue and waits until it has run (runs it at once when called from one of
  // the queue's own threads). Not for a stopped queue.
  void sync(const Task& task);
  // Drops the tasks not yet started and joins the threads; tasks posted later never run.
  void stop();
  bool isCurrent() const;
  const std::string& label() const { return label_; }

 private:
  void add(double deadline, Task task, double interval, std::shared_ptr<std::atomic<bool>> cancelled);
  void run();

  std::string label_;
  Schedule schedule_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// A serial queue: one named thread, tasks run one at a time in order.
class SerialQueue final : public ThreadQueue {
 public:
  explicit SerialQueue(std::string label) : ThreadQueue(std::move(label), 1) {}
};

// The small global pool for utility work (file copies, imports), made on first use and never destroyed. An
// exit handler registered then stops it: a copy in progress finishes, tasks not started are dropped.
Executor& globalPool();

// An executor for tests: nothing runs until the test advances its virtual time. Thread-safe posting.
class ManualExecutor final : public Executor {
 public:
  explicit ManualExecutor(double start = 0.0);
  void post(Task task) override;
  void postAfter(double seconds, Task task) override;
  [[nodiscard]] Timer repeating(double firstDelay, double interval, Task task) override;
  const Clock& clock() const override { return clock_; }
  ManualClock& manualClock() { return clock_; }

  // Moves virtual time forward by `seconds`, running every task that falls due at its own time
  // (tasks they post run too when due in the window). Returns how many ran.
  std::size_t advance(double seconds);
  // Runs what is due now, and what that posts without delay.
  std::size_t runReady() { return advance(0.0); }
  std::size_t pending() const { return schedule_.size(); }

 private:
  ManualClock clock_;
  Schedule schedule_;
};

}  // namespace fnd

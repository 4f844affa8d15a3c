// Main queue, thread queues, the global pool and the manual executor.
#include "platform/foundation/Queues.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace fnd {

namespace {

constexpr double kMinInterval = 0.001;

// Written so that NaN, which fails the comparison, becomes 0 just as negative delays do.
double clampDelay(double seconds) { return seconds > 0.0 ? seconds : 0.0; }

// The one-day cap keeps the product within 64 bits: 0.25 s gives 250,000,000 ns, and ten days
// gives 86,400 s. A wait cut short this way is harmless, since ThreadQueue::run looks at the
// schedule again after each wake.
std::chrono::nanoseconds toDuration(double seconds) {
  seconds = std::clamp(seconds, 0.0, 3600.0 * 24.0);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

}  // namespace

// Linux rejects a name longer than 15 bytes and leaves the old one in place, hence the cut.
void setCurrentThreadName(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

// ---- MainQueue

MainQueue::MainQueue(const Clock& clock) : clock_(clock) {}

// Call it with mutex_ released, as it locks it again. The handler is copied under the lock but run
// outside it, so it may call back into the queue.
void MainQueue::added() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    wake = wake_;
  }
  cv_.notify_all();
  if (wake) wake();
}

void MainQueue::post(Task task) {
  {
    // waitAndDrain holds mutex_ from reading the next deadline until it sleeps, so a task added
    // under it is either seen there or followed by a notify that ends the wait.
    std::lock_guard lock(mutex_);
    schedule_.add(clock_.now(), std::move(task));
  }
  added();
}

void MainQueue::postAfter(double seconds, Task task) {
  {
    std::lock_guard lock(mutex_);
    schedule_.add(clock_.now() + clampDelay(seconds), std::move(task));
  }
  added();
}

Timer MainQueue::repeating(double firstDelay, double interval, Task task) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(mutex_);
    // The schedule and the returned Timer share the flag. An interval of 0 or less is raised to
    // 0.001 s.
    schedule_.add(clock_.now() + clampDelay(firstDelay), std::move(task), std::max(interval, kMinInterval), flag);
  }
  added();
  return Timer(flag);
}

std::size_t MainQueue::drain() {
  {
    std::lock_guard lock(mutex_);
    // Recorded before any task runs, so isCurrent is already true inside the first one. The lock
    // is dropped before runDue because tasks may post.
    drainer_ = std::this_thread::get_id();
  }
  return schedule_.runDue(clock_.now());
}

std::optional<double> MainQueue::timeUntilNext() const {
  auto next = schedule_.nextDeadline();
  if (!next) return std::nullopt;
  // An overdue task gives 0: with a deadline of 5.0 and the clock at 5.2 the difference is -0.2.
  return std::max(0.0, *next - clock_.now());
}

std::size_t MainQueue::waitAndDrain(double maxSeconds) {
  {
    std::unique_lock lock(mutex_);
    auto until = timeUntilNext();
    // With maxSeconds 0.5 and a task due in 0.2 s the wait is 0.2 s; with an idle queue it is the
    // full 0.5 s. Waking early does no harm, as drain then runs only what is due.
    double wait = std::min(clampDelay(maxSeconds), until.value_or(clampDelay(maxSeconds)));
    if (wait > 0.0) cv_.wait_for(lock, toDuration(wait));
  }
  return drain();
}

void MainQueue::setWakeHandler(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

bool MainQueue::isCurrent() const {
  std::lock_guard lock(mutex_);
  return drainer_ == std::this_thread::get_id();
}

MainQueue& mainQueue() {
  static MainQueue& queue = *new MainQueue;
  return queue;
}

// ---- ThreadQueue

ThreadQueue::ThreadQueue(std::string label, int threads) : label_(std::move(label)) {
  threads = std::max(threads, 1);
  threads_.reserve(static_cast<std::size_t>(threads));
  // Started in the body, when all members are constructed, because run uses the mutex and the
  // schedule at once.
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

ThreadQueue::~ThreadQueue() { stop(); }

void ThreadQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a worker cannot check the flag, miss the notify and then sleep
    // on.
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) {
    if (!t.joinable()) continue;  // stopped before
    if (t.get_id() == std::this_thread::get_id()) {
      // Destroyed by one of its own tasks: that thread cannot join itself; it ends on return.
      t.detach();
    } else {
      t.join();
    }
  }
  schedule_.clear();
}

void ThreadQueue::add(double deadline, Task task, double interval, std::shared_ptr<std::atomic<bool>> cancelled) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;  // nothing runs any more; the task's captures go outside the lock
    schedule_.add(deadline, std::move(task), interval, std::move(cancelled));
  }
  cv_.notify_one();
}

void ThreadQueue::post(Task task) { add(systemClock().now(), std::move(task), 0.0, nullptr); }

void ThreadQueue::postAfter(double seconds, Task task) {
  add(systemClock().now() + clampDelay(seconds), std::move(task), 0.0, nullptr);
}

Timer ThreadQueue::repeating(double firstDelay, double interval, Task task) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  add(systemClock().now() + clampDelay(firstDelay), std::move(task), std::max(interval, kMinInterval), flag);
  return Timer(flag);
}

void ThreadQueue::sync(const Task& task) {
  // Waiting from the only thread of a serial queue would block the thread that has to run the
  // task.
  if (isCurrent()) {
    task();
    return;
  }
  std::mutex m;
  std::condition_variable done;
  bool finished = false;
  post([&] {
    task();
    std::lock_guard lock(m);
    finished = true;
    // Notified while m is held, so the waiter cannot return and destroy m and done before this
    // call is finished with them.
    done.notify_all();
  });
  std::unique_lock lock(m);
  done.wait(lock, [&] { return finished; });
}

bool ThreadQueue::isCurrent() const {
  const auto me = std::this_thread::get_id();
  return std::any_of(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == me; });
}

void ThreadQueue::run() {
  setCurrentThreadName(label_);
  std::unique_lock lock(mutex_);
  // The lock is held except while a task runs or the thread waits. The flag is read again after
  // each task, so stopping drops even tasks already due.
  while (!stopping_) {
    Task task;
    if (schedule_.takeDue(systemClock().now(), task)) {
      lock.unlock();
      task();
      task = nullptr;  // captures die on this thread, before the lock is taken again
      lock.lock();
      continue;
    }
    auto next = schedule_.nextDeadline();
    if (next) {
      // A deadline that has just passed gives a negative difference, which toDuration turns into a
      // zero wait.
      cv_.wait_for(lock, toDuration(*next - systemClock().now()));
    } else {
      cv_.wait(lock);
    }
  }
}

Executor& globalPool() {
  static ThreadQueue& pool = *new ThreadQueue("k72.pool", 3);
  [[maybe_unused]] static const bool stopsAtExit = std::atexit([] { pool.stop(); }) == 0;
  return pool;
}

// ---- ManualExecutor

ManualExecutor::ManualExecutor(double start) : clock_(start) {}

void ManualExecutor::post(Task task) { schedule_.add(clock_.now(), std::move(task)); }

void ManualExecutor::postAfter(double seconds, Task task) {
  schedule_.add(clock_.now() + clampDelay(seconds), std::move(task));
}

Timer ManualExecutor::repeating(double firstDelay, double interval, Task task) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  schedule_.add(clock_.now() + clampDelay(firstDelay), std::move(task), std::max(interval, kMinInterval), flag);
  return Timer(flag);
}

std::size_t ManualExecutor::advance(double seconds) {
  const double target = clock_.now() + clampDelay(seconds);
  std::size_t ran = 0;
  Task task;
  // Each task sees the clock at its own deadline. From 10, advance(5) runs a task due at 12 with
  // the clock at 12; if it posts another 2 s later, that one runs at 14, and the clock ends at 15.
  while (auto deadline = schedule_.takeDue(target, task, true)) {
    clock_.advanceTo(*deadline);
    task();
    task = nullptr;
    ++ran;
  }
  clock_.advanceTo(target);
  return ran;
}

}  // namespace fnd

// Where work runs: the executor interface (post, post after a delay, repeating timers) and the
// thread-safe schedule of timed tasks that every executor is built on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Clock.h"

namespace fnd {

using Task = std::function<void()>;

// Handle of a repeating timer. Destroying or cancelling it stops further runs; a run already in
// progress on another thread finishes.
class Timer {
 public:
  Timer() = default;
  explicit Timer(std::shared_ptr<std::atomic<bool>> cancelled);
  Timer(Timer&& other) noexcept;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  void cancel();
  bool active() const;

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

// An executor runs tasks: as soon as it can, after a delay, or repeatedly. Every call is safe from
// any thread. Times are seconds on the executor's clock.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(Task task) = 0;
  virtual void postAfter(double seconds, Task task) = 0;
  // Runs `task` first after `firstDelay` seconds, then every `interval` seconds (at least 1 ms)
  // until the returned timer is cancelled or destroyed.
  [[nodiscard]] virtual Timer repeating(double firstDelay, double interval, Task task) = 0;
  virtual const Clock& clock() const = 0;
};

// The timed tasks of one executor, earliest first (ties in the order posted). Thread-safe.
class Schedule {
 public:
  // Adds a one-shot task (interval 0) or a repeating one; `cancelled` may be null.
  void add(double deadline, Task task, double interval = 0.0, std::shared_ptr<std::atomic<bool>> cancelled = nullptr);
  // The earliest deadline of a live task, if any.
  std::optional<double> nextDeadline() const;
  // Runs, one by one, the tasks due at `now` that were waiting when the call began (a task posted
  // by a running task waits for the next call). `clockAt` (may be null) is called with each task's
  // deadline before it runs, so a virtual clock can follow. Returns how many ran.
  std::size_t runDue(double now, const std::function<void(double)>& clockAt = nullptr);
  // Takes out the earliest task due at `now` (re-adding a repeating one first) and returns its
  // deadline; nothing when no task is due. A repeating task that fell behind skips the runs it
  // missed, unless `catchUp` (virtual time, where every run is wanted at its own time).
  std::optional<double> takeDue(double now, Task& out, bool catchUp = false);
  std::size_t size() const;
  void clear();

 private:
  struct Entry {
    double deadline;
    std::uint64_t seq;
    Task task;
    double interval;
    std::shared_ptr<std::atomic<bool>> cancelled;
  };
  static bool later(const Entry& a, const Entry& b);
  void dropCancelledLocked();
  bool popDueLocked(double now, std::uint64_t seqLimit, bool catchUp, Entry& out);

  mutable std::mutex mutex_;
  std::vector<Entry> heap_;
  std::uint64_t nextSeq_ = 0;
};

}  // namespace fnd

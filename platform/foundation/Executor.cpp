// Timer handles and the schedule of timed tasks shared by the executors.
#include "platform/foundation/Executor.h"

#include <algorithm>

namespace fnd {

Timer::Timer(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}

Timer::Timer(Timer&& other) noexcept : cancelled_(std::move(other.cancelled_)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    cancel();
    cancelled_ = std::move(other.cancelled_);
  }
  return *this;
}

Timer::~Timer() { cancel(); }

void Timer::cancel() {
  if (cancelled_) {
    cancelled_->store(true);
    cancelled_.reset();
  }
}

bool Timer::active() const { return cancelled_ && !cancelled_->load(); }

bool Schedule::later(const Entry& a, const Entry& b) {
  if (a.deadline != b.deadline) return a.deadline > b.deadline;
  return a.seq > b.seq;
}

void Schedule::add(double deadline, Task task, double interval, std::shared_ptr<std::atomic<bool>> cancelled) {
  if (!task) return;
  std::lock_guard lock(mutex_);
  heap_.push_back(Entry{deadline, nextSeq_++, std::move(task), interval, std::move(cancelled)});
  std::push_heap(heap_.begin(), heap_.end(), later);
}

void Schedule::dropCancelledLocked() {
  while (!heap_.empty() && heap_.front().cancelled && heap_.front().cancelled->load()) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    heap_.pop_back();
  }
}

std::optional<double> Schedule::nextDeadline() const {
  std::lock_guard lock(mutex_);
  // Cancelled entries may sit anywhere in the heap, so scan rather than read the front.
  std::optional<double> result;
  for (const auto& e : heap_) {
    if (e.cancelled && e.cancelled->load()) continue;
    if (!result || e.deadline < *result) result = e.deadline;
  }
  return result;
}

bool Schedule::popDueLocked(double now, std::uint64_t seqLimit, bool catchUp, Entry& out) {
  dropCancelledLocked();
  if (heap_.empty()) return false;
  const Entry& front = heap_.front();
  // A task posted during the current run stops it; what is behind it runs on the next call.
  if (front.deadline > now || front.seq >= seqLimit) return false;
  std::pop_heap(heap_.begin(), heap_.end(), later);
  out = std::move(heap_.back());
  heap_.pop_back();
  if (out.interval > 0.0) {
    double next = out.deadline + out.interval;
    if (next <= now && !catchUp) next = now + out.interval;
    heap_.push_back(Entry{next, nextSeq_++, out.task, out.interval, out.cancelled});
    std::push_heap(heap_.begin(), heap_.end(), later);
  }
  return true;
}

std::size_t Schedule::runDue(double now, const std::function<void(double)>& clockAt) {
  std::uint64_t limit;
  {
    std::lock_guard lock(mutex_);
    limit = nextSeq_;
  }
  std::size_t ran = 0;
  for (;;) {
    Entry e;
    {
      std::lock_guard lock(mutex_);
      if (!popDueLocked(now, limit, false, e)) break;
    }
    if (clockAt) clockAt(e.deadline);
    if (e.cancelled && e.cancelled->load()) continue;
    e.task();
    ++ran;
  }
  return ran;
}

std::optional<double> Schedule::takeDue(double now, Task& out, bool catchUp) {
  std::lock_guard lock(mutex_);
  Entry e;
  if (!popDueLocked(now, UINT64_MAX, catchUp, e)) return std::nullopt;
  if (e.cancelled) {
    // Check the flag again when the task runs: the timer may be cancelled in between.
    out = [task = std::move(e.task), flag = std::move(e.cancelled)] {
      if (!flag->load()) task();
    };
  } else {
    out = std::move(e.task);
  }
  return e.deadline;
}

std::size_t Schedule::size() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& e : heap_)
    if (!(e.cancelled && e.cancelled->load())) ++n;
  return n;
}

void Schedule::clear() {
  std::vector<Entry> old;
  {
    std::lock_guard lock(mutex_);
    old.swap(heap_);
  }
  // Tasks are destroyed outside the lock: their captures may post again.
}

}  // namespace fnd

// Injectable time: a monotonic clock for deadlines and a wall clock for dates.
#pragma once

#include <chrono>
#include <mutex>

namespace fnd {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic seconds since an arbitrary origin; never goes back.
  virtual double now() const = 0;
  // The wall-clock date and time.
  virtual std::chrono::system_clock::time_point date() const = 0;
};

// The machine's clocks (steady and system).
Clock& systemClock();

// A clock that moves only when told to; tests step it.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(double start = 0.0,
                       std::chrono::system_clock::time_point date = std::chrono::system_clock::time_point{});
  double now() const override;
  std::chrono::system_clock::time_point date() const override;
  // Moves both clocks forward by `seconds` (negative steps are ignored).
  void advance(double seconds);
  // Sets the monotonic time to `seconds` if that is later than now; the date follows.
  void advanceTo(double seconds);
  void setDate(std::chrono::system_clock::time_point date);

 private:
  mutable std::mutex mutex_;
  double now_;
  std::chrono::system_clock::time_point date_;
};

}  // namespace fnd

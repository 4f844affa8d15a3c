// The system clock and the manual clock used by tests.
#include "platform/foundation/Clock.h"

namespace fnd {

namespace {

// Supplies time from the machine or from stored values that move on request, where advance and
// advanceTo shift the monotonic time and the date together and one mutex guards both.
class SystemClock final : public Clock {
 public:
  double now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  std::chrono::system_clock::time_point date() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

Clock& systemClock() {
  // Never destroyed: the global pool's threads may still read the clock while the process exits.
  static SystemClock* clock = new SystemClock;
  return *clock;
}

ManualClock::ManualClock(double start, std::chrono::system_clock::time_point date) : now_(start), date_(date) {}

double ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::chrono::system_clock::time_point ManualClock::date() const {
  std::lock_guard lock(mutex_);
  return date_;
}

void ManualClock::advance(double seconds) {
  std::lock_guard lock(mutex_);
  // Written as a negated comparison so that NaN is refused along with zero and negative steps.
  if (!(seconds > 0.0)) return;
  now_ += seconds;
  date_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}

void ManualClock::advanceTo(double seconds) {
  std::lock_guard lock(mutex_);
  if (!(seconds > now_)) return;
  // The date moves first because the step is measured from the old now_: at 10.0, advanceTo(12.5)
  // adds 2.5 seconds to the date, then sets now_.
  date_ +=
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds - now_));
  now_ = seconds;
}

void ManualClock::setDate(std::chrono::system_clock::time_point date) {
  std::lock_guard lock(mutex_);
  date_ = date;
}

}  // namespace fnd

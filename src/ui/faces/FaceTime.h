// The scenes' time: a timeline's date as seconds and as whole milliseconds since the reference date of the
// faces' clocks (1 January 2001, 00:00 UTC), and the step clocks counted from it. Milliseconds since then
// pass 32 bits within weeks, so they stay 64-bit.
#pragma once

#include <chrono>
#include <cstdint>

namespace k72 {

// Seconds from the Unix epoch to the reference date.
inline constexpr std::int64_t kReferenceDateUnixSeconds = 978307200;

// The date as seconds since the reference date.
inline double referenceSeconds(std::chrono::system_clock::time_point date) {
  using namespace std::chrono;
  return duration<double>(date.time_since_epoch()).count() - double(kReferenceDateUnixSeconds);
}

// The date as whole milliseconds since the reference date, truncated toward zero.
inline std::int64_t referenceMillis(std::chrono::system_clock::time_point date) {
  using namespace std::chrono;
  return duration_cast<milliseconds>(date.time_since_epoch()).count() - kReferenceDateUnixSeconds * 1000;
}

// Where a step clock of `periodMs` (at least `minimumMs`) stands at `millis`, as an index 0…count − 1; a
// date before the reference date counts backwards without going negative.
inline int stepIndex(std::int64_t millis, int periodMs, int count, int minimumMs = 40) {
  const std::int64_t period = periodMs < minimumMs ? minimumMs : periodMs;
  if (count <= 0) return 0;
  std::int64_t step = millis / period;
  if (millis < 0 && millis % period != 0) --step;  // whole steps before the reference date
  std::int64_t index = step % count;
  if (index < 0) index += count;
  return int(index);
}

}  // namespace k72

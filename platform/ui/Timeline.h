// Timeline views: content rebuilt on a schedule of the runtime's clock.
#pragma once

#include "platform/ui/View.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace ui {

// When a timeline ticks: every `interval` seconds from `start` (seconds on the runtime's clock), or as often
// as frames are drawn but at most every `minimumInterval` seconds (on a frame clock, ticks on the grid of that
// interval from the clock's zero, shown in the frame they fall in); a paused animation schedule never ticks.
struct TimelineSchedule {
  enum class Kind { periodic, animation };
  Kind kind = Kind::animation;
  double start = 0;
  double interval = 1.0 / 60;
  bool paused = false;

  static TimelineSchedule periodic(double start, double interval) { return {Kind::periodic, start, interval, false}; }
  static TimelineSchedule animation(double minimumInterval = 1.0 / 60, bool paused = false) {
    return {Kind::animation, 0, minimumInterval, paused};
  }
};

// The tick a timeline's content is built for: `time` on the runtime's clock, `date` the wall-clock date then.
struct TimelineContext {
  double time = 0;
  std::chrono::system_clock::time_point date;
};

// Builds `content` for the current tick of `schedule` and asks the runtime for an update at the next one.
View TimelineView(TimelineSchedule schedule, std::function<View(const TimelineContext&)> content);
// The same for content that often comes out as it was: `inputs` is asked at each tick before anything is built
// and fingerprints what the content would be built from; a tick whose fingerprint equals the one the content
// was last built with builds and draws nothing, and only waits for the next tick. Each build asks `inputs`
// just before it runs `content`, so the content may show what `inputs` read.
View TimelineView(TimelineSchedule schedule, std::function<std::uint64_t()> inputs,
                  std::function<View(const TimelineContext&)> content);

// The tick at or before `now` and the one after it; no next tick when the schedule does not tick again.
// With a frame clock (`frameInterval` seconds from the clock's zero, 0: none) ticks are taken by frames: the
// update belongs to the frame at or before `now` (a late wake to the frame it was for), and that frame takes
// every tick due before the next frame, so each tick is shown in the frame it falls in however late the wake
// comes. `wake` is when to update for the next tick: that tick's frame (its own time without a frame clock).
struct TimelineTicks {
  double current = 0;
  std::optional<double> next;
  std::optional<double> wake;
};
TimelineTicks timelineTicks(const TimelineSchedule& schedule, double now, double frameInterval = 0);

}  // namespace ui

// Timeline views: the tick arithmetic of periodic and animation schedules and the node that rebuilds on them.
#include "platform/ui/Timeline.h"

#include "platform/ui/Runtime.h"
#include "platform/ui/internal/Element.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {
namespace {

// A tick this close after the frame it is taken at (a wake the frame clock rounded down onto a frame, see
// Runtime::requestWake) is due in that frame.
constexpr double kSlack = 1e-6;

class TimelineNode final : public ViewNode {
 public:
  TimelineNode(TimelineSchedule schedule, std::function<std::uint64_t()> inputs,
               std::function<View(const TimelineContext&)> content)
      : schedule_(schedule), inputs_(std::move(inputs)), content_(std::move(content)) {}
  // The content is recorded like a component's body: a tick rebuilds the timeline's content and nothing else.
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return buildRecorded(ctx, *this, 0xC0, [&]() -> View {
      Runtime& rt = ctx.runtime();
      double now = ctx.services().now;
      const double frame = rt.frameInterval();
      TimelineTicks ticks = timelineTicks(schedule_, now, frame);
      if (ticks.next) {
        if (inputs_) {
          // Later ticks are let pass while the inputs stay what this content was built from.
          rt.requestWake(*ticks.next, [schedule = schedule_, inputs = inputs_, built = inputs_(),
                                       frame](double at) -> std::optional<double> {
            if (inputs() != built) return std::nullopt;
            return timelineTicks(schedule, at, frame).next;
          });
        } else {
          rt.requestWake(*ticks.next);
        }
      }
      TimelineContext tc;
      tc.time = ticks.current;
      tc.date = rt.date() - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                std::chrono::duration<double>(now - ticks.current));
      return content_ ? content_(tc) : View();
    });
  }

 private:
  TimelineSchedule schedule_;
  std::function<std::uint64_t()> inputs_;
  std::function<View(const TimelineContext&)> content_;
};

}  // namespace

TimelineTicks timelineTicks(const TimelineSchedule& s, double now, double frameInterval) {
  // The ticks are taken at the frame at or before now, so a late update takes exactly the ticks its frame does.
  double at = now;
  double slack = 0;  // wakes at their own times are never early
  if (frameInterval > 0 && std::isfinite(frameInterval) && std::isfinite(now)) {
    at = std::floor((now + kSlack) / frameInterval) * frameInterval;
    slack = kSlack;
  }
  TimelineTicks t;
  t.current = at;
  if (!(s.interval > 0) || !std::isfinite(s.interval)) return t;
  if (s.kind == TimelineSchedule::Kind::animation) {
    if (s.paused) return t;
    // Wakes at their own times come when asked: the next tick is an interval after this one. On a frame
    // clock ticks keep to the grid of the interval, so a late wake does not push the ones after it back.
    if (slack == 0) {
      t.next = now + s.interval;
      return t;
    }
    t.next = (std::floor((at + slack) / s.interval) + 1) * s.interval;
    if (*t.next <= at) *t.next += s.interval;
    return t;
  }
  if (at + slack < s.start) {
    t.next = s.start;
    return t;
  }
  double n = std::floor((at - s.start + slack) / s.interval);
  t.current = s.start + n * s.interval;
  t.next = t.current + s.interval;
  // Rounding may leave the next tick at or before the time; step past it.
  if (*t.next <= at) {
    t.current = *t.next;
    t.next = *t.next + s.interval;
  }
  return t;
}

View TimelineView(TimelineSchedule schedule, std::function<View(const TimelineContext&)> content) {
  return View(std::make_shared<TimelineNode>(schedule, nullptr, std::move(content)));
}

View TimelineView(TimelineSchedule schedule, std::function<std::uint64_t()> inputs,
                  std::function<View(const TimelineContext&)> content) {
  return View(std::make_shared<TimelineNode>(schedule, std::move(inputs), std::move(content)));
}

}  // namespace ui

// Timeline views: the tick arithmetic of periodic and animation schedules and the node that rebuilds on them.
#include "platform/ui/Timeline.h"

#include "platform/ui/Runtime.h"
#include "platform/ui/internal/Element.h"

#include <cmath>

namespace ui {
namespace {

class TimelineNode final : public ViewNode {
 public:
  TimelineNode(TimelineSchedule schedule, std::function<View(const TimelineContext&)> content)
      : schedule_(schedule), content_(std::move(content)) {}
  // The content is recorded like a component's body: a tick rebuilds the timeline's content and nothing else.
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return buildRecorded(ctx, *this, 0xC0, [&]() -> View {
      Runtime& rt = ctx.runtime();
      double now = ctx.services().now;
      TimelineTicks ticks = timelineTicks(schedule_, now);
      if (ticks.next) rt.requestWake(*ticks.next);
      TimelineContext tc;
      tc.time = ticks.current;
      tc.date = rt.date() - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                std::chrono::duration<double>(now - ticks.current));
      return content_ ? content_(tc) : View();
    });
  }

 private:
  TimelineSchedule schedule_;
  std::function<View(const TimelineContext&)> content_;
};

}  // namespace

TimelineTicks timelineTicks(const TimelineSchedule& s, double now) {
  TimelineTicks t;
  t.current = now;
  if (!(s.interval > 0) || !std::isfinite(s.interval)) return t;
  if (s.kind == TimelineSchedule::Kind::animation) {
    if (!s.paused) t.next = now + s.interval;
    return t;
  }
  if (now < s.start) {
    t.next = s.start;
    return t;
  }
  double n = std::floor((now - s.start) / s.interval);
  t.current = s.start + n * s.interval;
  t.next = t.current + s.interval;
  // Rounding may leave the next tick at or before now; step past it.
  if (*t.next <= now) {
    t.current = *t.next;
    t.next = *t.next + s.interval;
  }
  return t;
}

View TimelineView(TimelineSchedule schedule, std::function<View(const TimelineContext&)> content) {
  return View(std::make_shared<TimelineNode>(schedule, std::move(content)));
}

}  // namespace ui

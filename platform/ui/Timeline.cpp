// Timeline views: the tick arithmetic of periodic and animation schedules and the node that rebuilds on them.
#include "platform/ui/Timeline.h"

#include "platform/ui/Runtime.h"
#include "platform/ui/internal/Element.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {
namespace {

// On a frame clock: how far from a frame a time may fall by rounding and still count as on it.
constexpr double kSlack = 1e-6;

class TimelineNode final : public ViewNode {
 public:
  TimelineNode(TimelineSchedule schedule, std::function<std::uint64_t()> inputs,
               std::function<View(const TimelineContext&)> content)
      : schedule_(schedule), inputs_(std::move(inputs)), content_(std::move(content)) {}
  // The content is recorded like a component's body: a tick rebuilds the timeline's content and nothing else.
  // Built again in the same context, the node builds the same record, so a tick may build it where it stands.
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    auto body = [&]() -> View {
      Runtime& rt = ctx.runtime();
      double now = ctx.services().now;
      const double frame = rt.frameInterval();
      TimelineTicks ticks = timelineTicks(schedule_, now, frame);
      if (ticks.wake) {
        if (inputs_) {
          // Later ticks are let pass while the inputs stay what this content was built from.
          rt.requestWake(*ticks.wake,
                         [schedule = schedule_, inputs = inputs_, built = inputs_()](
                             double at, double frameInterval) -> std::optional<double> {
                           if (inputs() != built) return std::nullopt;
                           return timelineTicks(schedule, at, frameInterval).wake;
                         });
        } else {
          rt.requestWake(*ticks.wake);
        }
      }
      TimelineContext tc;
      tc.time = ticks.current;
      tc.date = rt.date() - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                std::chrono::duration<double>(now - ticks.current));
      return content_ ? content_(tc) : View();
    };
    return ctx.runtime().buildRecorded(ctx, *this, 0xC0, body, 0, true);
  }

 private:
  TimelineSchedule schedule_;
  std::function<std::uint64_t()> inputs_;
  std::function<View(const TimelineContext&)> content_;
};

}  // namespace

TimelineTicks timelineTicks(const TimelineSchedule& s, double now, double frameInterval) {
  const bool frames = frameInterval > 0 && std::isfinite(frameInterval) && std::isfinite(now);
  const double f = frameInterval;
  // On a frame clock an update belongs to the frame at or before it (a late wake to the frame it was for), and
  // that frame takes every tick due before the next one.
  const double frame = frames ? std::floor((now + kSlack) / f) : 0;
  const double at = frames ? frame * f : now;
  const double horizon = at + f - kSlack;
  TimelineTicks t;
  t.current = at;
  auto finish = [&] {
    // The wake is the frame that takes the next tick: never this frame, which took what was due in it.
    if (t.next) t.wake = frames ? std::max(std::floor((*t.next + kSlack) / f), frame + 1) * f : *t.next;
    return t;
  };
  if (!(s.interval > 0) || !std::isfinite(s.interval)) return t;
  if (s.kind == TimelineSchedule::Kind::animation) {
    if (s.paused) return t;
    // Wakes at their own times come when asked: the next tick is an interval after this one. On a frame
    // clock ticks keep to the grid of the interval, so a late wake does not push the ones after it back.
    if (!frames) {
      t.next = now + s.interval;
      return finish();
    }
    double m = std::ceil(horizon / s.interval);
    if (m * s.interval < horizon) m += 1;
    t.next = m * s.interval;
    return finish();
  }
  if (frames) {
    if (horizon <= s.start) {
      t.next = s.start;
      return finish();
    }
    double n = std::floor((horizon - s.start) / s.interval);
    if (s.start + n * s.interval >= horizon) n -= 1;
    t.current = s.start + n * s.interval;
    t.next = t.current + s.interval;
    if (*t.next < horizon) {
      t.current = *t.next;
      t.next = *t.next + s.interval;
    }
    return finish();
  }
  if (now < s.start) {
    t.next = s.start;
    return finish();
  }
  double n = std::floor((now - s.start) / s.interval);
  t.current = s.start + n * s.interval;
  t.next = t.current + s.interval;
  // Rounding may leave the next tick at or before now; step past it.
  if (*t.next <= now) {
    t.current = *t.next;
    t.next = *t.next + s.interval;
  }
  return finish();
}

View TimelineView(TimelineSchedule schedule, std::function<View(const TimelineContext&)> content) {
  return View(std::make_shared<TimelineNode>(schedule, nullptr, std::move(content)));
}

View TimelineView(TimelineSchedule schedule, std::function<std::uint64_t()> inputs,
                  std::function<View(const TimelineContext&)> content) {
  return View(std::make_shared<TimelineNode>(schedule, std::move(inputs), std::move(content)));
}

}  // namespace ui

// The LCD equalizer: the meter bank's level read under its lock twelve times a second, seven columns drawn.
#include "src/ui/faces/LCDEqualizer.h"

#include "platform/ui/UI.h"
#include "src/audiounit/MeterBank.h"
#include "src/controller/RigController.h"
#include "src/dsp/DspMath.h"
#include "src/ui/faces/FaceTime.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace k72 {

using namespace ui;

namespace {
constexpr int kMaximumSegments = 64;
}  // namespace

float LCDEqualizer::amplitude(float level) {
  if (!std::isfinite(level) || level <= 0.0f) return 0.0f;
  return std::min(level * 3.4f, 1.0f);
}

std::vector<int> LCDEqualizer::litSegments(int bits, float amp, double t, int segments) {
  const int n = std::clamp(segments, 0, kMaximumSegments);
  std::vector<int> lit(7, 0);
  for (int i = 0; i < 7; ++i) {
    const double e = ((bits >> i) & 1) ? double(amp) * (0.6 + 0.4 * std::sin(1.9 * i + 2.6 * t)) : 0.06;
    lit[std::size_t(i)] = std::clamp(saturatingInt<int>(std::round(n * e)), 0, n);
  }
  return lit;
}

int LCDEqualizer::stepAt(std::int64_t millis, int periodMs, bool running) {
  return running ? stepIndex(millis, periodMs, 7, 40) : -1;
}

double LCDEqualizer::segmentOpacity(int k, int lit, bool current) {
  if (k >= lit) return 0.12;
  return current ? 1.0 : 0.75;
}

View LCDEqualizer::body(Scope& scope) const {
  // A display only: without a controller the segments read silence and still step through the week.
  std::shared_ptr<RigController> ctl = scope.environmentObjectPointer<RigController>();
  const LCDEqualizer eq = *this;
  const int n = std::clamp(eq.segments, 0, kMaximumSegments);
  // Stopped, with a level too low to light a segment at the top of its swing, the columns stand still: such
  // ticks share one fingerprint, so only the first of them builds. Any other tick is built.
  auto level = std::make_shared<float>(0.0f);
  auto inputs = [eq, ctl, n, level, count = std::make_shared<std::uint64_t>(0)]() -> std::uint64_t {
    *level = 0.0f;
    if (ctl) {
      MeterBank& meters = ctl->engine->heldMeters();
      std::lock_guard guard(meters.lock);
      *level = meters.levels[0];
    }
    const bool still = !eq.running && double(amplitude(*level)) * n < 0.5;
    return still ? 0 : ++*count;
  };
  const TimelineSchedule ticks = TimelineSchedule::periodic(scope.now(), kTick);
  return TimelineView(ticks, inputs, [eq, n, level](const TimelineContext& tc) {
    const double t = referenceSeconds(tc.date);
    const int step = stepAt(referenceMillis(tc.date), eq.periodMs, eq.running);
    const std::vector<int> lit = litSegments(eq.bits, amplitude(*level), t, n);
    std::vector<View> columns;
    for (int i = 0; i < 7; ++i) {
      std::vector<View> cells;
      for (int k = n - 1; k >= 0; --k) {
        const double opacity = segmentOpacity(k, lit[std::size_t(i)], i == step);
        cells.push_back(RoundedRectangle(1)
                            .fill(eq.lcdInk.withOpacity(opacity))
                            .frame({.maxWidth = kInfinity, .maxHeight = kInfinity}));
      }
      columns.push_back(VStack({.spacing = 1.5}, std::move(cells))
                            .frame({.maxWidth = kInfinity, .maxHeight = kInfinity})
                            .id(std::int64_t(i)));
    }
    return HStack({.alignment = VerticalAlignment::center, .spacing = 4}, std::move(columns));
  });
}

}  // namespace k72

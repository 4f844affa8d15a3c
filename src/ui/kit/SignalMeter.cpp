// The signal meter: a dark track and a green fill read against the width the bar gets.
#include "src/ui/kit/SignalMeter.h"

#include "platform/ui/GeometryReader.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"

#include <algorithm>
#include <cmath>

namespace k72 {

using namespace ui;

int SignalMeter::filledSteps(float level) {
  // A negative level (or one that is not a number) is an empty bar, never a negative width.
  if (!std::isfinite(level)) return level > 0 ? kSteps : 0;
  return int(std::lround(std::clamp(double(level) * 4, 0.0, 1.0) * kSteps));
}

double SignalMeter::fill(float level) { return double(filledSteps(level)) / kSteps; }

View SignalMeter::body() const {
  double f = fill(level);
  return GeometryReader([f](const GeometryProxy& g) {
           return ZStack(
               {RoundedRectangle(2).fill(Palette::well),
                RoundedRectangle(2).fill(Palette::signalGreen.withOpacity(0.85)).frame(f * g.size.width, std::nullopt)},
               Alignment::leading());
         })
      .frame(std::nullopt, 4);
}

}  // namespace k72

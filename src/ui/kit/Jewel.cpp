// The jewel: a radial gradient from the soft to the deep accent, scaled by the glow, with a glowing shadow.
#include "src/ui/kit/Jewel.h"

#include "platform/ui/Primitives.h"
#include "src/ui/kit/Palette.h"

#include <algorithm>
#include <cmath>

namespace k72 {

using namespace ui;

int Jewel::glowSteps(float level) {
  // A level that is not a number, or below silence, lights the lamp as at rest.
  const double l = std::isfinite(level) ? std::max(0.0, double(level)) : 0.0;
  return int(std::lround(std::min(1.0, l * 6) * kSteps));
}

double Jewel::glow(float level) { return double(glowSteps(level)) / kSteps * 0.55 + 0.45; }

View Jewel::body() const {
  double g = glow(level);
  RadialGradient light{
      Gradient{{{Palette::accentSoft.withOpacity(g), 0}, {Palette::accentDeep.withOpacity(0.8 * g), 1}}},
      UnitPoint::center, 0, 7, GradientSpace::unit};
  return Circle()
      .fill(light)
      .overlay(Circle().stroke(Palette::hairline, 1))
      .frame(12, 12)
      .shadow(Palette::accent.withOpacity(0.5 * g), 5);
}

}  // namespace k72

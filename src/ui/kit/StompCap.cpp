// The stomp cap: a metal disc, a soft highlight, a rim light and a dark outer rim, with a drop shadow.
#include "src/ui/kit/StompCap.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

View StompCap::body() const {
  LinearGradient metal{Gradient::evenly({Palette::metalLight, Palette::metalMid, Palette::metalDark}), UnitPoint::top,
                       UnitPoint::bottom, GradientSpace::unit};
  RadialGradient highlight{Gradient{{{Color::white().withOpacity(0.22), 0}, {Color::white().withOpacity(0), 1}}},
                           {0.5, 0.22},
                           0,
                           size * 0.5,
                           GradientSpace::unit};
  LinearGradient rimLight{Gradient{{{Color::white().withOpacity(0.28), 0}, {Color::white().withOpacity(0), 1}}},
                          UnitPoint::top, UnitPoint::center, GradientSpace::unit};
  return ZStack({Circle().fill(metal), Circle().fill(highlight).padding(size * 0.12),
                 Circle().stroke(rimLight, 1).padding(0.5), Circle().stroke(Palette::metalDeep, 1)})
      .frame(size, size)
      .shadow(Color::black().withOpacity(0.55), 2.5, 0, 1.5);
}

}  // namespace k72

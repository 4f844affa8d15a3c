// The screw dot: a metal disc lit from the top leading corner, and a dark slot over it.
#include "src/ui/main/ScrewDot.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

View ScrewDot::body() const {
  LinearGradient metal{Gradient{{{Palette::metalLight, 0}, {Palette::metalDark, 1}}}, UnitPoint::topLeading,
                       UnitPoint::bottomTrailing, GradientSpace::unit};
  return ZStack({Circle().fill(metal).frame(5, 5),
                 Rectangle().fill(Palette::well).frame(3.5, 0.8).rotationEffect(Angle::ofRadians(0.6981317007977318))});
}

}  // namespace k72

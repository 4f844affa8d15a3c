// The stomp switch: a 30-point cap graded from light to dark metal under a 36-point ring.
#include "src/ui/faces/StompSwitch.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

View StompSwitch::body() const {
  LinearGradient metal{Gradient::evenly({Palette::metalLight, Palette::metalMid, Palette::metalDark}), UnitPoint::top,
                       UnitPoint::bottom, GradientSpace::unit};
  View cap = Circle().fill(metal).overlay(Circle().stroke(Palette::metalDeep, 1)).frame(30, 30);
  View ring = Circle()
                  .stroke(on ? Palette::accent : Palette::hairline, 1.5)
                  .frame(36, 36)
                  .shadow(on ? Palette::accent.withOpacity(0.6) : Color::clear(), 4);
  View label = ZStack({cap, ring}).frame(40, 34).contentShape(Shape::rectangle());
  return Button(action, label);
}

}  // namespace k72

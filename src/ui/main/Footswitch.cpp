// The footswitch: a 30-point stomp cap in a 37-point ring.
#include "src/ui/main/Footswitch.h"

#include "platform/ui/UI.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/StompCap.h"

namespace k72 {

using namespace ui;

View Footswitch::body() const {
  View ring = Circle()
                  .stroke(on ? color : Palette::hairline, 1.5)
                  .frame(37, 37)
                  .shadow(on ? color.withOpacity(0.6) : Color::clear(), 4);
  return Button(action, ZStack({StompCap{30}, ring}).frame(40, 34).contentShape(Shape::rectangle()));
}

}  // namespace k72

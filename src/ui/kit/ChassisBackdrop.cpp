// The chassis backdrop's colour and glow.
#include "src/ui/kit/ChassisBackdrop.h"

#include "platform/ui/UI.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

// Paints the flat chassis colour first and lays the gradient over it; the gradient ends in that
// same colour, so its rim blends in.
RadialGradient ChassisBackdrop::glow() {
  return RadialGradient{
      Gradient{{{Palette::chassisGlow, 0}, {Palette::chassis, 1}}}, {0.5, -0.1}, 0, 600, GradientSpace::unit};
}

View ChassisBackdrop::body() const { return View(Palette::chassis).overlay(View(glow())); }

}  // namespace k72

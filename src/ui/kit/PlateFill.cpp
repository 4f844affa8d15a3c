// The plate fill: the panel colour under a white gradient that fades out before the middle.
#include "src/ui/kit/PlateFill.h"

#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

View PlateFill::body() const {
  LinearGradient sheen{Gradient{{{Color::white().withOpacity(0.045), 0}, {Color::white().withOpacity(0), 1}}},
                       {0.5, 0},
                       {0.5, 0.45},
                       GradientSpace::unit};
  return ZStack({Palette::panel, sheen});
}

}  // namespace k72

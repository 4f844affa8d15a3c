// The face switch: observes the mode, so writing it switches the face without rebuilding what is around it.
#include "src/ui/app/FaceSwitch.h"

#include "platform/ui/UI.h"
#include "src/ui/kit/FaceKeys.h"

namespace k72 {

ui::View FaceSwitch::body(ui::Scope& scope) const {
  if (!mode) return whole ? whole() : ui::View();
  scope.observe(mode);
  if (mode->part.get()) return (part ? part() : ui::View()).environment<PartFaceKey>(true);
  return whole ? whole() : ui::View();
}

}  // namespace k72

// The pedal panel: a new face, identified by its kind, whenever the selected pedal changes, so nothing of one
// face's gestures or state carries over to the next.
#include "src/ui/main/PedalPanel.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/ui/faces/HotSpringsFace.h"
#include "src/ui/faces/HourglassFace.h"
#include "src/ui/faces/LighthouseFace.h"
#include "src/ui/faces/QuartzFace.h"
#include "src/ui/faces/SaharaFace.h"
#include "src/ui/faces/WirelessFace.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/main/LooperFace.h"
#include "src/ui/main/PedalFace.h"

#include <memory>

namespace k72 {

using namespace ui;

// Selects the face for the controller's selected pedal, then wraps it in the size, layout flag and
// identity that the container's settings call for. The selection is read anew in each body call,
// and the faces fetch their own data from the scope, so only the kind is passed on, and only to
// the generic face.
View PedalPanel::face(PedalKind kind) {
  switch (kind) {
    case PedalKind::looper:
      return LooperFace{};
    case PedalKind::comp:
    case PedalKind::drive:
    case PedalKind::fuzz:
    case PedalKind::chorus:
    case PedalKind::delay:
    case PedalKind::reverb:
      return PedalFace{kind};
    case PedalKind::quartz:
      return QuartzFace{};
    case PedalKind::springs:
      return HotSpringsFace{};
    case PedalKind::caravan:
      return SaharaFace{};
    case PedalKind::lighthouse:
      return LighthouseFace{};
    case PedalKind::hourglass:
      return HourglassFace{};
    case PedalKind::wireless:
      return WirelessFace{};
  }
  // Reached only by a value outside the listed kinds. Without a default label, compilers can warn
  // when a new kind lacks a case.
  return View();
}

View PedalPanel::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const PedalKind kind = ctl->selectedPedal.get();
  View shown = face(kind);
  shown = deskFill ? shown.frame({.maxHeight = kInfinity}) : shown.frame(std::nullopt, 290);
  // Roomy needs both flags: with deskFill false the face is told compact even if roomy is true,
  // matching the fixed height. The id goes on last, so a new kind replaces the whole framed face.
  return shown.environment<PedalRoomyKey>(deskFill && roomy).id(std::int64_t(rawValue(kind)));
}

}  // namespace k72

// The Sahara face: the desert scene and its sun and bell gesture on the face frame.
#include "src/ui/faces/SaharaFace.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/dsp/RigParams.h"
#include "src/ui/faces/DesertTouch.h"
#include "src/ui/faces/DesertView.h"
#include "src/ui/faces/FaceFrame.h"
#include "src/ui/kit/FaceKeys.h"

#include <memory>

namespace k72 {

using namespace ui;

// Turns one drag gesture on the desert into two controls. Each drag change goes to the
// `DesertTouch` flags, and if they return a mirage value it is written to knob 2. When the drag
// ends, the flags decide whether it counts as a bell strike, which increments a counter in the
// engine's parameters. The knob values read in `body` feed the scene, and the shared flags carry
// the gesture's progress from one callback to the next.
void SaharaFace::strikeBell(RigController& ctl) {
  RigParams& params = ctl.engine->heldParams();
  params.increment(params.cvBellTap);
}

View SaharaFace::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const bool roomy = scope.env<PedalRoomyKey>();
  const PedalConfig config = ctl->rig.get().config(PedalKind::caravan);
  // The flags change nothing on screen, so they live outside the rebuilds.
  const State<std::shared_ptr<DesertTouch>> touch =
      scope.state<std::shared_ptr<DesertTouch>>("touch", std::make_shared<DesertTouch>());
  // The callbacks copy this pointer, so all three work on the same flags object and it outlives
  // this call of `body`.
  const std::shared_ptr<DesertTouch> flags = *touch;

  auto knob = [&config](int i) { return FaceFrame::knobValue(config, i); };
  DesertView desert{knob(0), knob(1), knob(2), config.enabled, Color::rgb255(51, 34, 15)};

  DragGesture drag;
  // With no minimum distance a touch that never moves still counts as a drag, so a plain tap can
  // reach `onEnded` and ring the bell.
  drag.minimumDistance = 0;
  drag.coordinateSpace = CoordinateSpace::local;
  drag.onChanged = [flags, ctl](const DragValue& v) {
    if (auto mirage = flags->changed(v.startLocation, v.location, v.translation))
      ctl->setKnob(PedalKind::caravan, 2, *mirage);
  };
  drag.onEnded = [flags, ctl](const DragValue&) {
    if (flags->ended()) strikeBell(*ctl);
  };
  // A cancelled drag is reported to the flags but never rings the bell.
  drag.onCancelled = [flags] { flags->cancelled(); };

  View scene = FaceFrame::sceneFrame(View(desert), roomy).contentShape(Shape::rectangle()).gesture(drag).id("desert");
  return FaceFrame{.kind = PedalKind::caravan,
                   .title = "CV-40 · SAHARA",
                   .subtitle = FaceFrame::subtitleText("40 KM A DAY"),
                   .blocks = {scene, FaceFrame::hintText("TAP THE DESERT FOR THE BELL · DRAG THE SUN FOR MIRAGE")},
                   .knobSize = FaceFrame::knobSizeFor(PedalKind::caravan, roomy)};
}

}  // namespace k72

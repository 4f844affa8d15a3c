// The lighthouse face: the station scene and its horn tap on the face frame.
#include "src/ui/faces/LighthouseFace.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/dsp/RigParams.h"
#include "src/ui/faces/FaceFrame.h"
#include "src/ui/faces/StationView.h"
#include "src/ui/kit/FaceKeys.h"

#include <memory>

namespace k72 {

using namespace ui;

// A tap on the scene adds one to a counter in the engine's held parameter block, and nothing is
// stored in the face itself. The scene and frame are built from the rig's current lighthouse
// config.
void LighthouseFace::soundHorn(RigController& ctl) {
  RigParams& params = ctl.engine->heldParams();
  params.increment(params.lhHornTap);
}

View LighthouseFace::body(Scope& scope) const {
  // The tap handler captures this shared pointer, which keeps the controller alive while the scene
  // can be tapped.
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const bool roomy = scope.env<PedalRoomyKey>();
  const PedalConfig config = ctl->rig.get().config(PedalKind::lighthouse);

  auto knob = [&config](int i) { return FaceFrame::knobValue(config, i); };
  // Knobs 0 to 2 and the on/off state shape the scene; knob 3 does not reach it.
  StationView station{knob(0), knob(1), knob(2), config.enabled, Color::rgb255(243, 226, 188)};
  View scene = FaceFrame::sceneFrame(View(station), roomy)
                   .contentShape(Shape::rectangle())
                   .onTapGesture([ctl] { soundHorn(*ctl); })
                   .id("station");
  return FaceFrame{.kind = PedalKind::lighthouse,
                   .title = "LH-55 · LIGHTHOUSE",
                   .subtitle = FaceFrame::subtitleText("ONE LIGHT SINCE 1855"),
                   .blocks = {scene, FaceFrame::hintText("TAP THE TOWER FOR THE HORN")},
                   .knobSize = FaceFrame::knobSizeFor(PedalKind::lighthouse, roomy)};
}

}  // namespace k72

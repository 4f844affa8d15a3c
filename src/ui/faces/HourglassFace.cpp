// The hourglass face: the glass scene and its turn on the face frame.
#include "src/ui/faces/HourglassFace.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/dsp/RigParams.h"
#include "src/ui/faces/FaceFrame.h"
#include "src/ui/faces/GlassView.h"
#include "src/ui/kit/FaceKeys.h"

#include <memory>

namespace k72 {

using namespace ui;

void HourglassFace::turnGlass(RigController& ctl, const State<double>& flipAngle) {
  RigParams& params = ctl.engine->heldParams();
  params.increment(params.hgFlipTap);
  // The angle only grows: a tap during a turn carries the spring on to the new total.
  flipAngle.set(*flipAngle + 180, Animation::spring(kSpringResponse, kSpringDamping));
}

View HourglassFace::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const bool roomy = scope.env<PedalRoomyKey>();
  const State<double> flipAngle = scope.state<double>("flipAngle", 0.0);
  const PedalConfig config = ctl->rig.get().config(PedalKind::hourglass);

  auto knob = [&config](int i) { return FaceFrame::knobValue(config, i); };
  GlassView glass{
      knob(0), knob(1), knob(2), knob(3), config.enabled, Color::rgb255(217, 190, 140), Color::rgb255(200, 205, 214)};

  // The tap takes the scene's whole rectangle; the rotation turns only what is drawn.
  View scene = FaceFrame::sceneFrame(View(glass).rotationEffect(Angle::ofDegrees(*flipAngle)), roomy)
                   .contentShape(Shape::rectangle())
                   .onTapGesture([ctl, flipAngle] { turnGlass(*ctl, flipAngle); })
                   .id("glass");
  return FaceFrame{.kind = PedalKind::hourglass,
                   .title = "HG-3 · HOURGLASS",
                   .subtitle = FaceFrame::subtitleText("THREE MINUTES OF SAND"),
                   .blocks = {scene, FaceFrame::hintText("TAP THE GLASS TO TURN IT")},
                   .knobSize = FaceFrame::knobSizeFor(PedalKind::hourglass, roomy)};
}

}  // namespace k72

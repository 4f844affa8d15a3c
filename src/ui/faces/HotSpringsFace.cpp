// The springs face: pool and thermometer on the face frame, the press writing the live hold and stir fields.
#include "src/ui/faces/HotSpringsFace.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/dsp/RigParams.h"
#include "src/ui/faces/FaceFrame.h"
#include "src/ui/faces/PoolView.h"
#include "src/ui/faces/SpringsPress.h"
#include "src/ui/faces/Thermometer.h"
#include "src/ui/kit/FaceKeys.h"

#include <memory>

namespace k72 {

using namespace ui;

// The face is built from the rig's springs config and a press state of its own, which together
// feed the pool, the header, the hint and the plate. A drag on the pool copies the press state,
// lets the copy act on the live parameter block and then stores it back. Ending, cancelling and
// leaving the screen all go through the same release call.
std::string HotSpringsFace::subtitle(bool holding, int degreesF) {
  return std::string(holding ? "UNDER · " : "JACUMBA · HWY 80 · ") + std::to_string(degreesF) + "°F";
}

std::string HotSpringsFace::hint(bool holding) {
  return holding ? "STIR THE WATER — LET GO AND THE SPRING VENTS" : "PRESS THE WATER TO GO UNDER · MOVE TO STIR";
}

View HotSpringsFace::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const bool roomy = scope.env<PedalRoomyKey>();
  const State<SpringsPress> press = scope.state<SpringsPress>("press");
  const PedalConfig config = ctl->rig.get().config(PedalKind::springs);
  const SpringsPress now = *press;
  const bool holding = now.holding;
  // The drag and leave handlers keep this raw pointer without holding the controller, so the block
  // must outlive them.
  RigParams* params = &ctl->engine->heldParams();
  const Animation ease = Animation::easeInOut(0.5);

  auto knob = [&config](int i) { return FaceFrame::knobValue(config, i); };
  // The pool takes its knobs in the order 1, 2, 0, 3; knob 4 goes to the thermometer.
  PoolView pool{knob(1), knob(2), knob(0), knob(3), config.enabled, holding, now.stir, now.touch};

  // The pool's drag: pressed at the first change, stirred by the later ones, released at the end. A drag taken
  // away (the face replaced mid-press) releases too, so the pedal never stays under.
  DragGesture drag;
  // At zero distance a press that has not moved already counts as a drag.
  drag.minimumDistance = 0;
  drag.coordinateSpace = CoordinateSpace::local;
  drag.onChanged = [press, params, ease](const DragValue& v) {
    SpringsPress next = *press;
    // Read before `changed` updates the copy: the change that starts the press is eased, while
    // later stirs follow the finger at once.
    const bool was = next.holding;
    next.changed(v.location, params);
    press.set(std::move(next), was ? std::nullopt : std::optional<Animation>(ease));
  };
  auto release = [press, params, ease] {
    SpringsPress next = *press;
    next.release(params);
    press.set(std::move(next), ease);
  };
  drag.onEnded = [release](const DragValue&) { release(); };
  drag.onCancelled = release;
  // Leaving the screen while held vents as a release would.
  auto leave = [press, params] {
    // Without this test, leaving an untouched face would also write a release to the live block.
    if (!press->holding) return;
    SpringsPress next = *press;
    next.release(params);
    press.set(std::move(next));
  };

  // The content shape makes the whole rectangle take the press, not just the painted water.
  View poolView = FaceFrame::sceneFrame(View(pool), roomy).contentShape(Shape::rectangle()).gesture(drag).id("pool");
  View thermometer = FaceFrame::sceneFrame(
                         View(Thermometer{knob(4), [ctl](double v) { ctl->setKnob(PedalKind::springs, 4, v); }}), roomy)
                         .frame({.minWidth = 24, .maxWidth = 24})
                         .id("thermometer");
  View scene = HStack({.alignment = VerticalAlignment::center, .spacing = 8}, {poolView, thermometer});

  const Color quiet = holding ? Palette::accentSoft : Palette::inkFaint;
  FaceFrame frame{.kind = PedalKind::springs,
                  .title = "HS-95 · HOT SPRINGS",
                  .subtitle = FaceFrame::subtitleText(subtitle(holding, ctl->springsTempF()), quiet),
                  .blocks = {scene, FaceFrame::hintText(hint(holding), quiet)},
                  .knobs = {0, 1, 2, 3},
                  .knobSize = FaceFrame::knobSizeFor(PedalKind::springs, roomy)};
  // The greener plate replaces the frame's own only during a hold.
  if (holding) {
    frame.plate =
        FacePlate{{Color::rgb255(51, 104, 90), Color::rgb255(31, 71, 60), Color::rgb255(18, 48, 42)}, 0.9, 1.5};
  }
  // The same half second as `ease`, so the plate and the press change together.
  frame.plateEase = 0.5;
  return View(frame).onDisappear(leave);
}

}  // namespace k72

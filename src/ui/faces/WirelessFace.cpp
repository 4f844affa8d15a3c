// The wireless face: the dial scene, the station readout and the station tap on the face frame.
#include "src/ui/faces/WirelessFace.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/ui/faces/DialView.h"
#include "src/ui/faces/FaceFrame.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/RandomSource.h"

#include <memory>

namespace k72 {

using namespace ui;

// The last zero is text, not arithmetic, so station 0 would read "00 KC".
std::string WirelessFace::readout(int station) { return std::to_string(station) + "0 KC"; }

double WirelessFace::randomDial(RandomSource& random) {
  // 53 random bits over 2^53 − 1, so that both ends of the range can come up.
  const double u = double(random.next() >> 11) / double((std::uint64_t(1) << 53) - 1);
  // A fraction of 0 gives 0.05, 0.5 gives 0.5 and 1 gives 0.95, so a tap never picks the outer
  // twentieth at either end of the knob's range.
  return kLowestTap + (kHighestTap - kLowestTap) * u;
}

// Takes exactly one output from the source for each call, so a caller that passes a repeatable
// source gets repeatable stations. The scene shows the result when `body` next reads the knobs
// from the rig.
void WirelessFace::findStation(RigController& ctl, RandomSource& random) {
  ctl.setKnob(PedalKind::wireless, 0, randomDial(random));
}

View WirelessFace::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const bool roomy = scope.env<PedalRoomyKey>();
  const PedalConfig config = ctl->rig.get().config(PedalKind::wireless);

  // Capturing the configuration by reference is enough because the lambda is called only while
  // this function runs.
  auto knob = [&config](int i) { return FaceFrame::knobValue(config, i); };
  // The arguments are positional: the first four knobs in order, then the enabled flag and two
  // colours. Knob 4 is not passed to the dial.
  DialView dial{
      knob(0), knob(1), knob(2), knob(3), config.enabled, Color::rgb255(232, 168, 92), Color::rgb255(232, 220, 194)};
  View scene = FaceFrame::sceneFrame(View(dial), roomy)
                   .contentShape(Shape::rectangle())
                   .onTapGesture([ctl] { findStation(*ctl, RandomSource::shared()); })
                   .id("dial");
  View station = Text(readout(ctl->wirelessStation()))
                     .font(Font::monospaced(10, FontWeight::medium))
                     .tracking(1)
                     .foregroundColor(Palette::accentSoft)
                     .id("station");
  return FaceFrame{.kind = PedalKind::wireless,
                   .title = "AM-54 · WIRELESS",
                   .subtitle = station,
                   .blocks = {scene, FaceFrame::hintText("TAP THE DIAL TO FIND ANOTHER STATION")},
                   .knobSize = FaceFrame::knobSizeFor(PedalKind::wireless, roomy)};
}

}  // namespace k72

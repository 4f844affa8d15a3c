// The hourglass, lighthouse and wireless faces in their main states, written as PNGs into the build folder for
// a look by eye; each page's scene must be drawn inside it.
#include "src/ui/faces/HourglassFace.h"
#include "src/ui/faces/LighthouseFace.h"
#include "src/ui/faces/WirelessFace.h"
#include "src/ui/kit/FaceKeys.h"
#include "tests/ui/MainScreenFixture.h"

#include "platform/ui/UI.h"

#include <chrono>
#include <string>

namespace k72 {
namespace {

using namespace ui;
using k72test::rigWithBoard;

using FacesGalleryTwoTest = k72test::MainScreenFixture;

// Each test walks one pedal's face through its states on a first page, then lays the same face out
// on a larger second page. Knob and pedal changes are made on the controller and never undone, so
// they add up: a picture shows every change made before it, and the roomy page inherits the last
// state.
TEST_F(FacesGalleryTwoTest, Hourglass) {
  make(rigWithBoard("GLASS", {PedalKind::hourglass}));
  Harness& h = page(HourglassFace{}, 0.3);
  writePage(h, "hourglass-on");
  h.tap(Query::id("glass"));
  // A quarter of a second catches the turn part way; finishAnimations then runs it to its end, so
  // the ink count is taken on the turned glass.
  h.advance(0.25);
  writePage(h, "hourglass-turning");
  h.finishAnimations();
  writePage(h, "hourglass-turned");
  EXPECT_GT(inkOf(h, "glass"), 200u) << "the glass is drawn once turned";
  controller->togglePedal(PedalKind::hourglass);
  controller->setKnob(PedalKind::hourglass, 2, 0.8);
  controller->setKnob(PedalKind::hourglass, 3, 1.0);
  h.advance(0.2);
  writePage(h, "hourglass-off");
  Harness& roomy = page(HourglassFace{}, 0.3, true, {430, 460});
  writePage(roomy, "hourglass-roomy");
}

TEST_F(FacesGalleryTwoTest, Lighthouse) {
  make(rigWithBoard("LIGHT", {PedalKind::lighthouse}));
  Harness& h = page(LighthouseFace{}, 0.3);
  writePage(h, "lighthouse-on");
  controller->setKnob(PedalKind::lighthouse, 1, 1.0);
  controller->setKnob(PedalKind::lighthouse, 2, 1.0);
  h.advance(0.7);
  writePage(h, "lighthouse-wide-fog");
  EXPECT_GT(inkOf(h, "station"), 200u) << "the lighthouse is drawn in the fog";
  controller->togglePedal(PedalKind::lighthouse);
  // Only knob 2 goes back to 0.0. Knob 1 keeps its 1.0, so the last two pictures still have it at
  // full.
  controller->setKnob(PedalKind::lighthouse, 2, 0.0);
  h.advance(0.2);
  writePage(h, "lighthouse-off");
  Harness& roomy = page(LighthouseFace{}, 0.3, true, {430, 460});
  writePage(roomy, "lighthouse-roomy");
}

TEST_F(FacesGalleryTwoTest, Wireless) {
  make(rigWithBoard("RADIO", {PedalKind::wireless}));
  Harness& h = page(WirelessFace{}, 0.3);
  writePage(h, "wireless-on");
  controller->setKnob(PedalKind::wireless, 2, 1.0);
  controller->setKnob(PedalKind::wireless, 3, 1.0);
  controller->setKnob(PedalKind::wireless, 0, 0.0);
  h.advance(0.2);
  writePage(h, "wireless-static-glow");
  EXPECT_GT(inkOf(h, "dial"), 200u) << "the dial is drawn under the static";
  controller->togglePedal(PedalKind::wireless);
  // Knob 0 swings from 0.0 to 1.0 here while knobs 2 and 3 stay at 1.0 from the step before.
  controller->setKnob(PedalKind::wireless, 0, 1.0);
  h.advance(0.2);
  writePage(h, "wireless-off");
  Harness& roomy = page(WirelessFace{}, 0.3, true, {430, 460});
  writePage(roomy, "wireless-roomy");
}

}  // namespace
}  // namespace k72

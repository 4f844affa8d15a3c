// The springs, quartz and Sahara faces in their main states, written as PNGs into the build folder for a look
// by eye; each page's scene must be drawn inside it.
#include "src/audiounit/MeterBank.h"
#include "src/ui/faces/HotSpringsFace.h"
#include "src/ui/faces/QuartzFace.h"
#include "src/ui/faces/SaharaFace.h"
#include "src/ui/kit/FaceKeys.h"
#include "tests/ui/MainScreenFixture.h"

#include "platform/ui/UI.h"

#include <chrono>
#include <string>

namespace k72 {
namespace {

using namespace ui;
using k72test::rigWithBoard;

using FacesGalleryOneTest = k72test::MainScreenFixture;

// Each test loads a rig with a single pedal, puts that pedal's face on a page, and then alternates
// between changing something and advancing the harness clock before the next picture is saved. The
// changes go through the controller or the pointer, so a picture shows the face reacting to state,
// not a face built in that state. One ink count per test backs up the pictures by requiring over
// 200 for a named element.
TEST_F(FacesGalleryOneTest, HotSprings) {
  make(rigWithBoard("SPRINGS", {PedalKind::springs}));
  Harness& h = page(HotSpringsFace{}, 0.2);
  writePage(h, "springs-rest");
  h.advance(1.3);
  writePage(h, "springs-later");
  const Point p = h.find(Query::id("pool")).center();
  h.pointer(0, PointerEvent::Phase::began, p);
  // No ended event follows until after the ink count, so the picture and the count both see the
  // pool with the pointer down.
  h.pointer(0, PointerEvent::Phase::moved, {p.x + 30, p.y + 10});
  h.advance(0.6);
  writePage(h, "springs-held");
  EXPECT_GT(inkOf(h, "pool"), 200u) << "the pool is drawn while held";
  h.pointer(0, PointerEvent::Phase::ended, {p.x + 30, p.y + 10});
  controller->togglePedal(PedalKind::springs);
  h.update();
  h.advance(0.6);
  writePage(h, "springs-off");
}

TEST_F(FacesGalleryOneTest, Quartz) {
  make(rigWithBoard("QUARTZ", {PedalKind::quartz}));
  controller->engine->heldMeters().levels[0] = 0.25f;
  Harness& h = page(QuartzFace{}, 0.3);
  writePage(h, "quartz-on");
  h.advance(0.5);
  writePage(h, "quartz-on-later");
  controller->togglePedal(PedalKind::quartz);
  h.update();
  h.advance(0.6);
  writePage(h, "quartz-off");
  // The pedal is not toggled back before this second page, so the roomy picture follows the
  // switch-off too.
  Harness& roomy = page(QuartzFace{}, 0.3, true, {430, 420});
  writePage(roomy, "quartz-roomy");
  EXPECT_GT(inkOf(roomy, "dial"), 200u) << "the roomy face draws the dial";
}

TEST_F(FacesGalleryOneTest, Sahara) {
  make(rigWithBoard("CARAVAN", {PedalKind::caravan}));
  Harness& h = page(SaharaFace{}, 0.2);
  writePage(h, "sahara-running");
  controller->setKnob(PedalKind::caravan, 2, 0.9);
  h.update();
  h.advance(2.5);
  writePage(h, "sahara-mirage");
  EXPECT_GT(inkOf(h, "desert"), 200u) << "the desert is drawn in the mirage";
  controller->togglePedal(PedalKind::caravan);
  h.advance(0.2);
  writePage(h, "sahara-off");
}

}  // namespace
}  // namespace k72

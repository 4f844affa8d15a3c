// The hourglass, lighthouse and wireless faces in their main states, written as PNGs into the build folder for
// a look by eye.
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

class FacesGalleryTwoTest : public k72test::MainScreenFixture {
 protected:
  // Shows `face` at a date in 2026, `seconds` into the animation.
  Harness& page(View face, double seconds, bool roomy = false, Size size = {430, 330}) {
    Harness& h = show(face.environment<PedalRoomyKey>(roomy), size);
    h.clock().setDate(std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000)));
    h.advance(seconds);
    h.finishAnimations();
    return h;
  }
  void write(Harness& h, const std::string& name) {
    EXPECT_TRUE(h.writePng(std::string(K72_UI_GALLERY_DIR) + "/face-" + name + ".png"));
  }
};

TEST_F(FacesGalleryTwoTest, Hourglass) {
  make(rigWithBoard("GLASS", {PedalKind::hourglass}));
  Harness& h = page(HourglassFace{}, 0.3);
  write(h, "hourglass-on");
  h.tap(Query::id("glass"));
  h.advance(0.25);
  write(h, "hourglass-turning");
  h.finishAnimations();
  write(h, "hourglass-turned");
  controller->togglePedal(PedalKind::hourglass);
  controller->setKnob(PedalKind::hourglass, 2, 0.8);
  controller->setKnob(PedalKind::hourglass, 3, 1.0);
  h.advance(0.2);
  write(h, "hourglass-off");
  Harness& roomy = page(HourglassFace{}, 0.3, true, {430, 460});
  write(roomy, "hourglass-roomy");
}

TEST_F(FacesGalleryTwoTest, Lighthouse) {
  make(rigWithBoard("LIGHT", {PedalKind::lighthouse}));
  Harness& h = page(LighthouseFace{}, 0.3);
  write(h, "lighthouse-on");
  controller->setKnob(PedalKind::lighthouse, 1, 1.0);
  controller->setKnob(PedalKind::lighthouse, 2, 1.0);
  h.advance(0.7);
  write(h, "lighthouse-wide-fog");
  controller->togglePedal(PedalKind::lighthouse);
  controller->setKnob(PedalKind::lighthouse, 2, 0.0);
  h.advance(0.2);
  write(h, "lighthouse-off");
  Harness& roomy = page(LighthouseFace{}, 0.3, true, {430, 460});
  write(roomy, "lighthouse-roomy");
}

TEST_F(FacesGalleryTwoTest, Wireless) {
  make(rigWithBoard("RADIO", {PedalKind::wireless}));
  Harness& h = page(WirelessFace{}, 0.3);
  write(h, "wireless-on");
  controller->setKnob(PedalKind::wireless, 2, 1.0);
  controller->setKnob(PedalKind::wireless, 3, 1.0);
  controller->setKnob(PedalKind::wireless, 0, 0.0);
  h.advance(0.2);
  write(h, "wireless-static-glow");
  controller->togglePedal(PedalKind::wireless);
  controller->setKnob(PedalKind::wireless, 0, 1.0);
  h.advance(0.2);
  write(h, "wireless-off");
  Harness& roomy = page(WirelessFace{}, 0.3, true, {430, 460});
  write(roomy, "wireless-roomy");
}

}  // namespace
}  // namespace k72

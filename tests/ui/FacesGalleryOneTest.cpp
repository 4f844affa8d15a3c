// The springs, quartz and Sahara faces in their main states, written as PNGs into the build folder for a look
// by eye.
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

class FacesGalleryOneTest : public k72test::MainScreenFixture {
 protected:
  // Shows `face` at a date in 2026 (so the scenes' clocks run as they would), `seconds` into the animation.
  Harness& page(View face, double seconds, bool roomy = false, Size size = {430, 330}) {
    Harness& h = show(face.environment<PedalRoomyKey>(roomy), size);
    h.clock().setDate(std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000)));
    h.advance(seconds);
    h.finishAnimations();
    return h;
  }
  void write(Harness& h, const std::string& name) {
    const Image image = h.render(2);
    EXPECT_GT(image.width, 0);
    EXPECT_TRUE(h.writePng(std::string(K72_UI_GALLERY_DIR) + "/face-" + name + ".png"));
  }
};

TEST_F(FacesGalleryOneTest, HotSprings) {
  make(rigWithBoard("SPRINGS", {PedalKind::springs}));
  Harness& h = page(HotSpringsFace{}, 0.2);
  write(h, "springs-rest");
  h.advance(1.3);
  write(h, "springs-later");
  const Point p = h.find(Query::id("pool")).center();
  h.pointer(0, PointerEvent::Phase::began, p);
  h.pointer(0, PointerEvent::Phase::moved, {p.x + 30, p.y + 10});
  h.advance(0.6);
  write(h, "springs-held");
  h.pointer(0, PointerEvent::Phase::ended, {p.x + 30, p.y + 10});
  controller->togglePedal(PedalKind::springs);
  h.update();
  h.advance(0.6);
  write(h, "springs-off");
}

TEST_F(FacesGalleryOneTest, Quartz) {
  make(rigWithBoard("QUARTZ", {PedalKind::quartz}));
  controller->engine->heldMeters().levels[0] = 0.25f;
  Harness& h = page(QuartzFace{}, 0.3);
  write(h, "quartz-on");
  h.advance(0.5);
  write(h, "quartz-on-later");
  controller->togglePedal(PedalKind::quartz);
  h.update();
  h.advance(0.6);
  write(h, "quartz-off");
  Harness& roomy = page(QuartzFace{}, 0.3, true, {430, 420});
  write(roomy, "quartz-roomy");
}

TEST_F(FacesGalleryOneTest, Sahara) {
  make(rigWithBoard("CARAVAN", {PedalKind::caravan}));
  Harness& h = page(SaharaFace{}, 0.2);
  write(h, "sahara-running");
  controller->setKnob(PedalKind::caravan, 2, 0.9);
  h.update();
  h.advance(2.5);
  write(h, "sahara-mirage");
  controller->togglePedal(PedalKind::caravan);
  h.advance(0.2);
  write(h, "sahara-off");
}

}  // namespace
}  // namespace k72

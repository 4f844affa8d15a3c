// The faceplate's frames painted only where they changed, walked frame by frame through every sheet coming and
// going and toasts raised and cleared over them: each frame equals the same views painted whole.
#include "platform/ui/FrameRenderer.h"
#include "src/controller/RigController.h"
#include "src/ui/main/ContentView.h"
#include "tests/ui/MainScreenFixture.h"

#include "platform/ui/UI.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace k72 {
namespace {

using namespace ui;
using k72test::rigWithBoard;

constexpr Size kWhole{1051.95, 735.06};
constexpr double kFrame = 1.0 / 30;
constexpr int kTolerance = 8;  // per channel, in 1/255 steps

// Pixels where any channel of two images of one size differs by more than the tolerance.
long differingPixels(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return long(std::max(a.pixels.size(), b.pixels.size()));
  long n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      if (std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF)) > kTolerance) {
        ++n;
        break;
      }
    }
  }
  return n;
}

class SheetFramesTest : public k72test::MainScreenFixture {
 protected:
  // The whole face outside a host, with a looper on the board so that the loop sheet has its pedal.
  void SetUp() override {
    MainScreenFixture::SetUp();
    make(rigWithBoard("FRAMES", {PedalKind::looper, PedalKind::delay}), /*isPlugin=*/false);
    Harness& h = show(View(), kWhole);
    h.setRoot(View(ContentView{&store}).environmentObject(controller));
    renderer = std::make_unique<FrameRenderer>(h.measurer());
    renderer->render(h.runtime(), kScale);
  }

  // Renders `count` frames 1/30 s apart (the first at once), each damage-tracked and again whole.
  void frames(int count, const std::string& what) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) harness->clock().advance(kFrame);
      const Image& tracked = renderer->render(harness->runtime(), kScale);
      FrameRenderer whole(harness->measurer());
      whole.setCachesLayers(false);
      const long n = differingPixels(tracked, whole.render(harness->runtime(), kScale));
      EXPECT_EQ(n, 0) << what << ", frame " << i;
    }
  }

  static constexpr double kScale = 1;
  std::unique_ptr<FrameRenderer> renderer;
};

TEST_F(SheetFramesTest, EveryFrameEqualsAWholePaintingAsSheetsAndToastsComeAndGo) {
  struct Sheet {
    const char* name;
    fnd::Published<bool> RigController::*flag;
  };
  const Sheet sheets[] = {
      {"manual", &RigController::showManual}, {"rigs", &RigController::showRigs}, {"shelf", &RigController::showShelf},
      {"takes", &RigController::showTakes},   {"tape", &RigController::showTape}, {"loop", &RigController::showLoop},
  };
  // Through the slide (0.35 s) and a little more, so that the frames after the last transition are walked.
  const int slide = 14;
  for (const Sheet& s : sheets) {
    SCOPED_TRACE(s.name);
    const std::string name = s.name;
    (controller.get()->*s.flag).set(true);
    frames(slide, name + " presented");
    controller->toast.set(std::string("A TOAST OVER THE ") + s.name);
    frames(slide, name + " toast raised");
    controller->toast.set(std::nullopt);
    frames(slide, name + " toast cleared");
    (controller.get()->*s.flag).set(false);
    frames(slide, name + " dismissed");
  }
  // A toast raised over the bare face and cleared, and one still up while a sheet comes and goes.
  controller->toast.set(std::string("OVER THE FACE"));
  frames(slide, "toast over the face");
  controller->showManual.set(true);
  frames(slide, "manual over a toast");
  controller->showManual.set(false);
  frames(slide, "manual gone from under a toast");
  controller->toast.set(std::nullopt);
  frames(slide, "toast over the face cleared");
}

}  // namespace
}  // namespace k72

// The main screen's gallery: the whole face and the part face, the generic and looper faces, the loop sheet and
// a themed face frame, written as PNGs into the build folder for a look by eye; each page carries what it is
// there to show.
#include "src/ui/faces/FaceFrame.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/main/ContentView.h"
#include "src/ui/main/LoopSheet.h"
#include "src/ui/main/LooperFace.h"
#include "src/ui/main/PedalFace.h"
#include "tests/ui/MainScreenFixture.h"

#include "platform/ui/UI.h"
#include "tests/support/GalleryPage.h"

#include <string>

namespace k72 {
namespace {

using namespace ui;

// Each test sets up a rig and controller state, shows a view and hands the harness to `write`,
// which settles it and saves it as a PNG. The fixture holds a single harness, and `show` replaces
// it, so a reference kept from one page dangles once the next is shown; checks on a page stand
// before the next `show`. The controller outlives these swaps, so a selection or switch set for
// one page also holds for the pages after it in the same test.
class MainGalleryTest : public k72test::MainScreenFixture {
 protected:
  Harness& write(Harness& h, const std::string& name) {
    // Time moves on and running animations finish before the picture is taken, so the PNG shows
    // the settled page and not a transition halfway.
    h.advance(0.2);
    h.finishAnimations();
    // EXPECT and not ASSERT: a failed write is reported by name while later pages still get
    // written, and ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/" + name + ".png"), "") << name;
    return h;
  }
};

TEST_F(MainGalleryTest, WholeAndPartFaces) {
  make(Rig::factory().front());
  controller->selectedPedal.set(PedalKind::delay);
  Harness& whole = write(show(ContentView{&store}, {1051.95, 735.06}), "main-whole");
  EXPECT_TRUE(whole.exists(Query::text("DL-1 · DELAY"))) << "the pedal section shows the selected pedal";
  controller->selectedPedal.set(PedalKind::looper);
  write(show(View(ContentView{&store}).environment<PartFaceKey>(true), {560, 900}), "main-part-effect");
  // Set last, because the switch stays on in the controller for whatever is shown afterwards.
  controller->showLoop.set(true);
  write(show(ContentView{&store}, {1051.95, 735.06}), "main-loop-sheet");
}

TEST_F(MainGalleryTest, InstrumentFaces) {
  make(Rig::factory().front(), /*isPlugin=*/true, /*instrument=*/true);
  controller->showStrings.set(true);
  controller->selectedPedal.set(PedalKind::springs);
  Harness& whole = write(show(ContentView{&store}, {1051.95, 735.06}), "main-whole-instrument");
  // `inkOf` counts distinct colours, not pixels, so a flat dock fails this. It also gives 0 when
  // the dock reaches past the window.
  EXPECT_GT(inkOf(whole, "dock"), 200u) << "the strings are drawn in the dock";
  write(show(View(ContentView{&store}).environment<PartFaceKey>(true), {1000, 700}), "main-part-instrument");
}

TEST_F(MainGalleryTest, OutsideAHostWithThePedalFolded) {
  make(Rig::factory().front(), /*isPlugin=*/false);
  // An empty view comes first only to get a harness: the folded state has to be in that harness's
  // defaults before ContentView is built and reads them.
  Harness& h = show(View(), {1051.95, 735.06});
  writeDefault<bool>(h.defaults(), ContentView::pedalUpKey, false);
  // `setRoot` keeps the harness and its defaults, where a second `show` would make a new harness.
  // It bypasses `show`, so the controller must be put into the environment here.
  h.setRoot(View(ContentView{&store}).environmentObject(controller));
  write(h, "main-whole-folded");
  EXPECT_TRUE(h.exists(Query::text("FOLDED"))) << "the pedal section stands folded";
}

TEST_F(MainGalleryTest, PedalFaces) {
  make(k72test::rigWithBoard(
      "GALLERY", {PedalKind::comp, PedalKind::delay, PedalKind::reverb, PedalKind::looper, PedalKind::caravan}));
  const std::pair<PedalKind, const char*> kinds[] = {
      {PedalKind::comp, "face-comp"}, {PedalKind::delay, "face-delay"}, {PedalKind::reverb, "face-reverb"}};
  for (const auto& [kind, name] : kinds) {
    // Frame and window are both 420 by 290, so a face that outgrows its frame pushes "window" off
    // the page and `inkOf` fails.
    Harness& h = write(show(View(PedalFace{kind}).environment<PedalRoomyKey>(false).frame(420, 290), {420, 290}), name);
    EXPECT_GT(inkOf(h, "window"), 200u) << name << ": the face's window is drawn inside the page";
  }
  write(show(View(PedalFace{PedalKind::delay}).environment<PartFaceKey>(true).frame(420, 290), {420, 290}),
        "face-delay-part");
  write(show(View(LooperFace{}).environment<PedalRoomyKey>(true).frame(480, 460), {480, 460}), "face-looper-roomy");
  write(show(View(LooperFace{}).frame(420, 290), {420, 290}), "face-looper");
  // The frame is built by hand with a flat translucent colour in the scene's slot, so the page
  // shows the title, hint and knobs without a drawn scene.
  write(show(View(FaceFrame{.kind = PedalKind::caravan,
                            .title = "CV-40 · SAHARA",
                            .subtitle = FaceFrame::subtitleText("40 KM A DAY"),
                            .blocks = {FaceFrame::sceneFrame(View(Color::rgb255(0, 0, 0, 0.2)), false),
                                       FaceFrame::hintText("TAP THE DESERT FOR THE BELL · DRAG THE SUN FOR MIRAGE")},
                            .knobSize = FaceFrame::knobSizeFor(PedalKind::caravan, false)})
                 .frame(420, 330),
             {420, 330}),
        "face-frame-caravan");
}

}  // namespace
}  // namespace k72

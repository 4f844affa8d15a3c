// The whole face in the root view: every element of the effect's face and of the guitar's face (with its dock
// open) lies inside the window at the design size and at the host's default size, so nothing of the bench column
// is cut off at the bottom; a face that fits keeps the plain design-size scale.
#include "platform/ui/UI.h"
#include "platform/ui/internal/Element.h"
#include "src/ui/app/AppRootView.h"
#include "src/ui/app/FaceMode.h"
#include "src/ui/guitar/GuitarSettings.h"
#include "src/ui/main/ContentView.h"
#include "tests/support/GalleryPage.h"
#include "tests/ui/MainScreenFixture.h"

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace k72 {
namespace {

using namespace ui;

constexpr Size kDesign{AppRootView::designWidth, AppRootView::designHeight};
constexpr Size kHost{810, 566};

// Where an element that leaves the window stands: its ids and texts from the root down, and its frame.
struct Outside {
  std::string path;
  Rect frame;
};

// Elements of the tree under `e` whose window frame leaves `bounds` (a quarter point of slack for rounding).
void collectOutside(Element& e, const Rect& bounds, const std::string& path, std::vector<Outside>& out) {
  std::string here = path;
  if (const std::string* id = e.identifier()) here += "/" + *id;
  if (const std::string* t = e.text()) here += "/\"" + *t + "\"";
  const Rect f = e.transformToRoot().apply(Rect({0, 0}, e.frame().size));
  const double slack = 0.25;
  if (f.minX() < bounds.minX() - slack || f.minY() < bounds.minY() - slack || f.maxX() > bounds.maxX() + slack ||
      f.maxY() > bounds.maxY() + slack)
    out.push_back({here, f});
  for (const auto& c : e.children()) collectOutside(*c, bounds, here, out);
}

class WholeFaceFitTest : public k72test::MainScreenFixture {
 protected:
  // The root view with the main screen at `size`, the stored flags given before its first build.
  Harness& root(Size size, std::vector<std::pair<const char*, bool>> flags = {}) {
    Harness& h = show(View(), size);
    for (const auto& [key, value] : flags) writeDefault<bool>(h.defaults(), key, value);
    auto face = std::make_shared<FaceMode>();
    h.setRoot(View(AppRootView{controller, face, [this] { return View(ContentView{&store}); }}));
    h.update();
    return h;
  }
};

// The column's heights as the faces ask: the top row 64, the head and pedal row 285.2 (the roomy generic face's
// least height; the springs face 275.3), the board 118 with only its add tile and 148 with a row of tiles, the
// dock 234, the footer 9.2, three gaps of 10 and 8 below: the guitar's face reaches 748 to 778 points, more than
// the design height, and the root view fits that height into the window instead.
TEST_F(WholeFaceFitTest, EveryElementOfTheWholeFaceIsInsideTheWindow) {
  struct Case {
    const char* name;
    bool instrument;
    PedalKind selected;
    bool grows;  // the content reaches below the design height
  };
  const Case cases[] = {
      {"effect, delay", false, PedalKind::delay, false},
      {"effect, looper", false, PedalKind::looper, false},
      {"guitar, springs", true, PedalKind::springs, true},
      {"guitar, delay", true, PedalKind::delay, true},
  };
  for (Size size : {kDesign, kHost}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width));
      make(Rig::factory().front(), /*isPlugin=*/true, c.instrument);
      controller->showStrings.set(true);
      controller->selectedPedal.set(c.selected);
      Harness& h = root(size);
      std::vector<Outside> out;
      collectOutside(*h.runtime().layers().front(), Rect({0, 0}, size), "", out);
      for (const Outside& o : out)
        ADD_FAILURE() << o.path << " at y " << o.frame.minY() << " to " << o.frame.maxY() << ", x " << o.frame.minX()
                      << " to " << o.frame.maxX();
      const Rect footer = h.find(Query::id("footer")).frame;
      EXPECT_LE(footer.maxY(), size.height + 0.25);
      // Centred: the space left above the face equals the space left below it.
      const Rect face = h.find(Query::id("face.whole")).frame;
      const double s = face.width() / AppRootView::designWidth;
      EXPECT_NEAR(face.midX(), size.width / 2, 1e-6);
      if (c.grows) {
        EXPECT_LT(s, AppRootView::scale(size));
        EXPECT_NEAR(size.height - (footer.maxY() + 8 * s), face.minY(), 0.5) << "as much room below as above";
        EXPECT_TRUE(h.exists(Query::id("dock")));
      } else {
        EXPECT_DOUBLE_EQ(s, AppRootView::scale(size));
        EXPECT_NEAR(face.midY(), size.height / 2, 1e-6);
      }
    }
  }
}

// The dock that takes all the height left (head and pedal stored folded, strings shown) keeps filling the design
// height: the face is not grown, and the footer sits at the bottom of the design frame.
TEST_F(WholeFaceFitTest, AFillingDockStillFillsTheDesignHeight) {
  make(Rig::factory().front(), /*isPlugin=*/true, /*instrument=*/true);
  controller->showStrings.set(true);
  Harness& h = root(kDesign, {{ContentView::headUpKey, false}, {ContentView::pedalUpKey, false}});
  const Rect face = h.find(Query::id("face.whole")).frame;
  EXPECT_NEAR(face.minY(), 0, 1e-6);
  EXPECT_NEAR(face.height(), AppRootView::designHeight, 1e-6);
  EXPECT_NEAR(h.find(Query::id("footer")).frame.maxY(), AppRootView::designHeight - 8, 0.25);
}

// The fit follows the content both ways when the strings are put away and shown again, and at a resize.
TEST_F(WholeFaceFitTest, TheFitFollowsTheStringsBothWays) {
  make(Rig::factory().front(), /*isPlugin=*/true, /*instrument=*/true);
  controller->showStrings.set(true);
  Harness& h = root(kHost);
  auto width = [&] { return h.find(Query::id("face.whole")).frame.width(); };
  const double grown = width();
  EXPECT_LT(grown, AppRootView::designWidth * 0.77 - 1);
  controller->showStrings.set(false);
  h.update();
  EXPECT_NEAR(width(), AppRootView::designWidth * 0.77, 1e-6);
  controller->showStrings.set(true);
  h.update();
  EXPECT_NEAR(width(), grown, 1e-6);
  h.resize({kHost.width, kHost.height + 1});
  h.update();
  h.resize(kHost);
  h.update();
  EXPECT_NEAR(width(), grown, 1e-6);
}

// Playing never rescales the face: picking and clearing chord chips leaves the scale where it was; a new window
// size fits it again.
TEST_F(WholeFaceFitTest, PickingAChordChipKeepsTheScale) {
  make(Rig::factory().front(), /*isPlugin=*/true, /*instrument=*/true);
  controller->showStrings.set(true);
  controller->selectedPedal.set(PedalKind::delay);
  Harness& h = root(kHost);
  h.finishAnimations();
  auto width = [&] { return h.find(Query::id("face.whole")).frame.width(); };
  const double before = width();
  for (const char* chip : {"Am", "C", "C"}) {
    h.tap(Query::label(chip));
    h.update();
    h.finishAnimations();
    EXPECT_DOUBLE_EQ(width(), before) << "after " << chip;
  }
  h.resize({kHost.width * 1.25, kHost.height * 1.25});
  h.update();
  h.finishAnimations();
  EXPECT_NEAR(width(), before * 1.25, 1e-6);
}

// The player's guitar face, its dock changed step by step (its tabs folded and stood up, a chord chip picked and
// cleared): after each change the face stands where a new window of the same size puts it for the same stored
// flags, neither left at the old fit with an empty band below nor cut off at the bottom.
TEST_F(WholeFaceFitTest, AfterEachChangeInTheDockTheFaceStandsWhereANewWindowPutsIt) {
  make(Rig::factory().front(), /*isPlugin=*/false, /*instrument=*/true);
  controller->showStrings.set(true);
  controller->selectedPedal.set(PedalKind::delay);
  Harness& h = root(kHost);
  h.finishAnimations();
  const char* taps[] = {"Am", "CHORDS", "CHORDS", "Am", "PLATE", "CHORDS", "PLATE", "CHORDS"};
  for (std::size_t i = 0; i < std::size(taps); ++i) {
    SCOPED_TRACE(std::to_string(i) + ": " + taps[i]);
    h.tap(Query::label(taps[i]));
    h.update();
    h.finishAnimations();
    h.update();
    Harness fresh(View(), kHost);
    for (const char* key : {GuitarSettings::chordsUpKey, GuitarSettings::plateUpKey}) {
      if (std::optional<bool> v = h.defaults().getBool(key)) writeDefault<bool>(fresh.defaults(), key, *v);
    }
    auto content = [this] { return View(ContentView{&store}); };
    fresh.setRoot(View(AppRootView{controller, std::make_shared<FaceMode>(), content}).environmentObject(controller));
    fresh.update();
    for (const char* id : {"face.whole", "dock", "footer"}) {
      const Rect now = h.find(Query::id(id)).frame, anew = fresh.find(Query::id(id)).frame;
      EXPECT_NEAR(now.minY(), anew.minY(), 1e-6) << id;
      EXPECT_NEAR(now.width(), anew.width(), 1e-6) << id;
      EXPECT_NEAR(now.height(), anew.height(), 1e-6) << id;
    }
  }
}

// The whole guitar face at the host's default size, for a look: the chord chips and the footer in view.
TEST_F(WholeFaceFitTest, GalleryGuitarFaceAtTheHostSize) {
  make(Rig::factory().front(), /*isPlugin=*/true, /*instrument=*/true);
  controller->showStrings.set(true);
  controller->selectedPedal.set(PedalKind::delay);
  Harness& h = root(kHost);
  EXPECT_EQ(writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/whole-face-guitar-810x566.png"), "");
}

}  // namespace
}  // namespace k72

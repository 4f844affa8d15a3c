// The view controller's installation in both orders of view and unit, its public members before and after,
// the face switch and the root view's scale, and a host restoring state after the installation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "platform/media/AudioOutput.h"
#include "platform/ui/UI.h"
#include "src/audiounit/RigStore.h"
#include "src/ui/app/AppRootView.h"
#include "src/ui/app/FaceSwitch.h"
#include "src/ui/app/K72AUViewController.h"
#include "src/ui/kit/FaceKeys.h"
#include "tests/support/GalleryPage.h"
#include "tests/support/Harness.h"
#include "tests/support/HomeFixture.h"

namespace {

using k72::AppRootView;
using k72::K72AUViewController;

// These tests drive the view controller through hand-run executors, so queued work runs only when
// a test calls runReady or advance. The controller tests make a controller, give it a unit and a
// loaded view in some order, and read the installation from a counter that the install callback
// raises. Whichever of the two arrives last decides the path: a unit goes through the main queue,
// while a loading view installs within its own call. The root view tests need no controller and
// measure frames around a small probe screen.
const au::ComponentDescription effect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};

class ViewControllerTest : public k72test::HomeFixture {
 protected:
  // The harness goes first, then the controller, and both before the base fixture tears down,
  // while the stores and executors they were given by pointer still exist.
  void TearDown() override {
    harness.reset();
    vc.reset();
    HomeFixture::TearDown();
  }

  // Hands out pointers to the fixture's own fields, so nothing built from it may outlive the
  // fixture. Tests also take its unit part to build units by hand that share the same store and
  // mirror executor.
  K72AUViewController::Services services() {
    return {&main,
            k72::K72AudioUnit::Services{fnd::Bundle(fnd::Bundle::main().folder()),
                                        [] { return std::optional<std::filesystem::path>("/nonexistent-k72-irs"); },
                                        &store, &mirror, 1.5},
            k72::RigController::Services{&main, &utility, &standard, &store, output}};
  }

  // The callback counts into installs, which is not reset here; a test that makes several
  // controllers has to zero it for each.
  std::shared_ptr<K72AUViewController> makeController(bool isPlugin = true) {
    K72AUViewController::Services s = services();
    s.isPlugin = isPlugin;
    vc = K72AUViewController::make(std::move(s));
    vc->setOnInstall([this](const ui::View&) { ++installs; });
    return vc;
  }

  fnd::MemoryDefaults group, standard;
  fnd::MemoryLog log;
  std::shared_ptr<fnd::LocalNotificationCenter> center = std::make_shared<fnd::LocalNotificationCenter>();
  // Initialised from the fields above it, so it must stay declared after them.
  k72::RigStore store{&group, standard, center, log};
  fnd::ManualExecutor mirror, main, utility;
  std::shared_ptr<media::SilentOutput> output = std::make_shared<media::SilentOutput>();
  std::shared_ptr<K72AUViewController> vc;
  std::unique_ptr<ui::Harness> harness;
  int installs = 0;
};

TEST_F(ViewControllerTest, InstallsOnceWhicheverOfViewAndUnitComesLast) {
  for (bool viewFirst : {true, false}) {
    SCOPED_TRACE(viewFirst ? "view first" : "unit first");
    installs = 0;
    makeController();
    if (viewFirst) {
      vc->viewDidLoad();
      EXPECT_FALSE(vc->installed());  // no unit yet
      vc->createAudioUnit(effect);
      EXPECT_FALSE(vc->installed());  // the installation waits for the main queue
      main.runReady();
    } else {
      // The queued action runs without a loaded view and installs nothing; viewDidLoad then
      // installs at once, with no further run of the main queue.
      vc->createAudioUnit(effect);
      main.runReady();
      EXPECT_FALSE(vc->installed());  // the view is not loaded yet
      vc->viewDidLoad();
    }
    EXPECT_TRUE(vc->installed());
    EXPECT_EQ(installs, 1);
    ASSERT_TRUE(vc->controller());
    EXPECT_TRUE(vc->controller()->isPlugin);
    EXPECT_TRUE(vc->hostedView().has_value());
    EXPECT_EQ(vc->controller()->engine->au(), vc->audioUnit());
    // Draining the queue once more shows that no leftover action installs a second time.
    main.runReady();
    EXPECT_EQ(installs, 1);
    vc.reset();
  }
}

TEST_F(ViewControllerTest, LaterQueuedActionsAndUnitsLeaveTheFirstInstallation) {
  makeController();
  vc->viewDidLoad();
  vc->createAudioUnit(effect);
  auto adopted = std::make_shared<k72::K72AudioUnit>(effect, 0, services().unit);
  vc->adopt(adopted, true);
  // Creating and adopting have each queued an action. The first to run installs with the adopted
  // unit, as it has already replaced the created one; the second finds the work done, so the count
  // stays at 1.
  EXPECT_EQ(main.pending(), 2u);
  main.runReady();
  EXPECT_EQ(installs, 1);
  EXPECT_TRUE(vc->partFace());
  EXPECT_EQ(vc->controller()->engine->au(), adopted);  // the unit present when the installation ran

  // A unit adopted after the installation switches the face but leaves the controller on its unit.
  auto later = std::make_shared<k72::K72AudioUnit>(effect, 0, services().unit);
  const auto controller = vc->controller();
  // Passing false turns the part face off again and audioUnit() moves to the new unit, while the
  // controller and its engine stay as they were.
  vc->adopt(later, false);
  main.runReady();
  EXPECT_EQ(installs, 1);
  EXPECT_FALSE(vc->partFace());
  EXPECT_EQ(vc->audioUnit(), later);
  EXPECT_EQ(vc->controller(), controller);
  EXPECT_EQ(vc->controller()->engine->au(), adopted);
}

TEST_F(ViewControllerTest, RefusedUnitsQueueNothingAndChangeNothing) {
  makeController();
  vc->viewDidLoad();
  // A component type of 0 makes creation throw.
  const au::ComponentDescription untyped{0, au::fourCC("k72a"), au::fourCC("Vntr")};
  EXPECT_ANY_THROW(vc->createAudioUnit(untyped));
  vc->adopt(nullptr, true);
  EXPECT_EQ(main.pending(), 0u);
  // The null unit came with true for the part face, so this shows that a refused adoption drops
  // its flag too.
  EXPECT_FALSE(vc->partFace());
  EXPECT_FALSE(vc->audioUnit());
  EXPECT_FALSE(vc->installed());
}

TEST_F(ViewControllerTest, PublicMembersActOnlyAfterTheInstallation) {
  makeController();
  EXPECT_EQ(vc->soundName(), "");
  vc->stepSound(1);
  vc->openSounds();
  vc->createAudioUnit(effect);
  // The action queued by createAudioUnit has not run yet; loading the view installs without it.
  vc->viewDidLoad();
  ASSERT_TRUE(vc->installed());
  EXPECT_EQ(vc->soundName(), vc->audioUnit()->rig().name);
  // The openSounds call made before the installation was dropped, not kept and replayed.
  EXPECT_FALSE(vc->controller()->showRigs.get());
  vc->openSounds();
  EXPECT_TRUE(vc->controller()->showRigs.get());
}

TEST_F(ViewControllerTest, AHostRestoringStateReachesTheScreensWithoutBeingPushedBack) {
  makeController();
  vc->viewDidLoad();
  vc->createAudioUnit(effect);
  main.runReady();
  ASSERT_TRUE(vc->installed());
  main.runReady();

  k72::Rig restored = k72::Rig::factory().back();
  restored.name = "RESTORED BY HOST";
  // Without a difference at the start, the checks below would pass even if the state never
  // arrived.
  ASSERT_NE(vc->controller()->rig.get(), restored);
  // This second unit serves only to turn the rig into a full state such as a host hands back.
  k72::K72AudioUnit other(effect, 0, services().unit);
  other.applyRig(restored);
  vc->audioUnit()->setFullState(other.fullState());
  main.runReady();

  EXPECT_EQ(vc->controller()->rig.get().name, "RESTORED BY HOST");
  EXPECT_EQ(vc->soundName(), "RESTORED BY HOST");
  // Gives delayed work time to run; a controller writing its earlier rig back to the unit would
  // change the name here.
  main.advance(5);
  EXPECT_EQ(vc->audioUnit()->rig().name, "RESTORED BY HOST");
}

TEST_F(ViewControllerTest, OutsideAHostTheSamePathInstallsTheAppsController) {
  makeController(false);
  // The instrument type with the bass subtype is what the controller's bass flag is checked
  // against below.
  const au::ComponentDescription bass{au::componentType::musicDevice, k72::K72AudioUnit::bassSubtype,
                                      au::fourCC("Vntr")};
  vc->adopt(std::make_shared<k72::K72AudioUnit>(bass, 0, services().unit), false);
  vc->viewDidLoad();
  ASSERT_TRUE(vc->installed());
  EXPECT_EQ(installs, 1);
  const auto controller = vc->controller();
  EXPECT_FALSE(controller->isPlugin);
  EXPECT_TRUE(controller->bass.get());

  // The controller's edits are written to the rig store.
  controller->setAmp("master", 0.25);
  // The save is not expected at once, so the clock moves on before the store is read. The stored
  // value is compared with the controller's own, not with 0.25, so the test does not depend on how
  // setAmp converts its input.
  main.advance(1);
  EXPECT_EQ(store.loadCurrent().amp.master, controller->rig->amp.master);
  EXPECT_EQ(store.loadCurrent(), controller->rig.get());
}

// The installed interface in the host's default size, whole and part face, for a look at the result.
TEST_F(ViewControllerTest, GalleryWholeAndPartFace) {
  makeController();
  vc->createAudioUnit(effect);
  vc->viewDidLoad();
  ASSERT_TRUE(vc->hostedView());
  ui::Harness whole(vc->hostedView()->environmentObject(vc->controller()), K72AUViewController::preferredContentSize);
  EXPECT_EQ(ui::writeGalleryPage(whole, std::string(K72_UI_GALLERY_DIR) + "/app-whole-face.png"), "");
  // The same hosted view switches its face after the installation; a second harness then lays it
  // out in a narrow, tall space.
  vc->setPartFace(true);
  ui::Harness part(*vc->hostedView(), {430, 760});
  EXPECT_TRUE(part.exists(ui::Query::id("face.part")));
  EXPECT_EQ(ui::writeGalleryPage(part, std::string(K72_UI_GALLERY_DIR) + "/app-part-face.png"), "");
}

TEST(AppRootViewScale, FitsTheDesignSizeIntoTheSpace) {
  struct Case {
    ui::Size size;
    double scale;
  };
  // The smaller of the width and height ratios wins. At 400 by 1000 the width limits; at 3000 by
  // 367.53 the height does, being half the design height of about 735.06. An empty space gives 0.
  const Case cases[] = {
      {{810, 566}, 0.77},
      {{AppRootView::designWidth, AppRootView::designHeight}, 1.0},
      {{400, 1000}, 400 / AppRootView::designWidth},
      {{3000, 367.53246753246754}, 0.5},
      {{0, 0}, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(AppRootView::scale(c.size), c.scale, 1e-9) << c.size.width << "x" << c.size.height;
}

// A whole face whose content reaches below the design height is fitted by that height; a shorter or unusable
// reach leaves the design height.
TEST(AppRootViewScale, FitsAFaceThatReachesFurtherByItsHeight) {
  struct Case {
    ui::Size size;
    double reach;
    double scale;
  };
  const double h = AppRootView::designHeight;
  // With a reach of 778 the height ratio is 566 / 778, about 0.7275, which is below 0.77 and so
  // wins. At 400 by 1000 the width still limits, since 1000 / 778 is above 1, and the reach
  // changes nothing.
  const Case cases[] = {
      {{810, 566}, 778, 566.0 / 778},
      {{810, 566}, h, 0.77},
      {{810, 566}, 700, 0.77},
      {{810, 566}, std::numeric_limits<double>::quiet_NaN(), 0.77},
      {{810, 566}, std::numeric_limits<double>::infinity(), 0.77},
      {{400, 1000}, 778, 400 / AppRootView::designWidth},
      {{0, 0}, 778, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(AppRootView::scale(c.size, c.reach), c.scale, 1e-9)
        << c.size.width << "x" << c.size.height << " reaching " << c.reach;
}

// A stand-in screen that shows which face it was built for.
struct FaceProbe {
  // The text comes from the environment flag, so finding it proves that the root view passed the
  // face down to its content.
  ui::View body(ui::Scope& scope) const { return ui::Text(scope.env<k72::PartFaceKey>() ? "PART" : "WHOLE"); }
  UI_MODIFIERS
};

TEST(AppRootView, ScalesTheWholeFaceAndCentresIt) {
  auto face = std::make_shared<k72::FaceMode>();
  // 400 by 1000 leaves spare height and 1400 by 600 spare width, so centring is tested along both
  // axes.
  for (ui::Size size : {ui::Size{810, 566}, ui::Size{400, 1000}, ui::Size{1400, 600}}) {
    ui::Harness h(AppRootView{nullptr, face, [] { return ui::View(FaceProbe{}); }}, size);
    const double s = AppRootView::scale(size);
    const ui::Rect r = h.find(ui::Query::id("face.whole")).frame;
    EXPECT_NEAR(r.width(), AppRootView::designWidth * s, 1e-6);
    EXPECT_NEAR(r.height(), AppRootView::designHeight * s, 1e-6);
    EXPECT_NEAR(r.midX(), size.width / 2, 1e-6);
    EXPECT_NEAR(r.midY(), size.height / 2, 1e-6);
    EXPECT_TRUE(h.exists(ui::Query::text("WHOLE")));
  }
}

TEST(AppRootView, PartFaceFillsTheSpaceWithTheFlagAndSwitchesBack) {
  auto face = std::make_shared<k72::FaceMode>();
  ui::Harness h(AppRootView{nullptr, face, [] { return ui::View(FaceProbe{}); }}, {600, 900});
  // The root view shares this object, so the change shows once update has run; frames read before
  // that would be the old ones.
  face->part = true;
  h.update();
  const ui::Rect r = h.find(ui::Query::id("face.part")).frame;
  EXPECT_NEAR(r.width(), 600, 1e-6);
  EXPECT_NEAR(r.height(), 900, 1e-6);
  EXPECT_TRUE(h.exists(ui::Query::text("PART")));
  EXPECT_FALSE(h.exists(ui::Query::id("face.whole")));
  face->part = false;
  h.update();
  EXPECT_TRUE(h.exists(ui::Query::text("WHOLE")));
  // At 600 by 900 the width limits the whole face, so it spans all 600 points.
  EXPECT_NEAR(h.find(ui::Query::id("face.whole")).frame.width(), 600, 1e-6);
}

}  // namespace

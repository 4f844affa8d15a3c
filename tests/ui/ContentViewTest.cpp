// The main screen: sections inside and outside a host, folding and its persistence, the part face, the dock's
// sizing rules, the toast, the sheets one at a time in order, and the app's phases.
#include "src/ui/guitar/GuitarSettings.h"
#include "src/dsp/RigParams.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/main/ContentView.h"
#include "src/ui/main/LoopSheet.h"
#include "tests/ui/MainScreenFixture.h"

#include "platform/ui/UI.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace k72 {
namespace {

using namespace ui;
using k72test::rigWithBoard;

// Besides being the default size, its width is how the stacking test near the end recognises the
// backdrop, as a fill at least `kWhole.width - 1` wide.
constexpr Size kWhole{1051.95, 735.06};

// `make` has to come before `screen()`, which hands the controller to the view. Tests that need a
// pedal selected or the strings shown set that on the controller between the two.
class ContentViewTest : public k72test::MainScreenFixture {
 protected:
  // The screen with the stored flags given (before its first build).
  Harness& screen(bool part = false, Size size = kWhole, std::vector<std::pair<const char*, bool>> flags = {}) {
    // An empty view is shown first because the defaults belong to the harness, which has to exist
    // before flags can be written to it. Only then does the real screen become the root, so it
    // finds the flags in place.
    Harness& h = show(View(), size);
    for (const auto& [key, value] : flags) writeDefault<bool>(h.defaults(), key, value);
    h.setRoot(View(ContentView{&store}).environment<PartFaceKey>(part).environmentObject(controller));
    return h;
  }
};

TEST(ContentView, PedalTitleAndDockRules) {
  EXPECT_EQ(ContentView::pedalTitle(PedalKind::comp), "CP-1 · COMPRESSOR");
  EXPECT_EQ(ContentView::pedalTitle(PedalKind::looper), "LP-1 · LOOPER");
  struct Row {
    bool strings, head, pedal, chords;
    std::optional<double> height;
    bool fills;
  };
  // With the strings shown and the head or the pedal open, the dock has a fixed height: 234 with
  // chords, 178 without. With both folded it has no height of its own and fills the space instead.
  // Without strings it has neither.
  const Row rows[] = {
      {true, true, true, true, 234, false},           {true, true, false, false, 178, false},
      {true, false, true, true, 234, false},          {true, false, false, true, std::nullopt, true},
      {false, true, true, true, std::nullopt, false}, {false, false, false, true, std::nullopt, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.strings) + std::to_string(r.head) + std::to_string(r.pedal) +
                 std::to_string(r.chords));
    EXPECT_EQ(ContentView::dockHeight(r.strings, r.head, r.pedal, r.chords), r.height);
    EXPECT_EQ(ContentView::dockFills(r.strings, r.head, r.pedal), r.fills);
  }
  // For a height of 700 the limit is 1.3 * 700 = 910: a width of 1000 is over it, 900 is under it,
  // and 910 itself does not count as wide.
  EXPECT_TRUE(ContentView::partDockWide(1000, 700));
  EXPECT_FALSE(ContentView::partDockWide(900, 700));
  EXPECT_FALSE(ContentView::partDockWide(910, 700)) << "wider than 1.3 times, not as wide";
}

TEST_F(ContentViewTest, InsideAHostEverySectionStaysOpenWithoutFoldActions) {
  make(std::nullopt, /*isPlugin=*/true);
  controller->selectedPedal.set(PedalKind::comp);
  // All three sections are stored as folded, so finding them open shows that the flags are ignored
  // inside a host.
  Harness& h =
      screen(false, kWhole,
             {{ContentView::headUpKey, false}, {ContentView::pedalUpKey, false}, {ContentView::boardUpKey, false}});
  EXPECT_FALSE(h.exists(Query::id("tape")));
  EXPECT_FALSE(h.exists(Query::text("FOLDED")));
  EXPECT_FALSE(h.exists(Query::label("Folds this section")));
  EXPECT_TRUE(h.exists(Query::text("CP-1 · COMPRESSOR")));
  const Rect head = h.find(Query::id("head")).frame, pedal = h.find(Query::id("pedal")).frame;
  EXPECT_DOUBLE_EQ(head.minY(), pedal.minY()) << "side by side";
  EXPECT_LT(head.maxX(), pedal.minX());
  // The stored flags stay as they were.
  EXPECT_FALSE(readDefault<bool>(h.defaults(), ContentView::pedalUpKey, true));
}

TEST_F(ContentViewTest, OutsideAHostAFoldedPedalIsABarThatOpensAndPersists) {
  make(std::nullopt, /*isPlugin=*/false);
  controller->selectedPedal.set(PedalKind::delay);
  Harness& h = screen(false, kWhole, {{ContentView::pedalUpKey, false}});
  EXPECT_TRUE(h.exists(Query::id("tape")));
  const Rect head = h.find(Query::id("head")).frame;
  Rect pedal = h.find(Query::id("pedal")).frame;
  // 34 points is the height of a folded section's bar; the tests below use the same figure to tell
  // folded from open.
  EXPECT_DOUBLE_EQ(pedal.height(), 34);
  EXPECT_GT(pedal.minY(), head.maxY()) << "on its own row under the head";
  EXPECT_TRUE(h.exists(Query::text("DL-1 · DELAY"))) << "the bar names the selected pedal";
  h.tap(Query::id("pedal"));
  h.finishAnimations();
  // The fallback is the opposite of the expected value, so a flag that was never written fails the
  // check too.
  EXPECT_TRUE(readDefault<bool>(h.defaults(), ContentView::pedalUpKey, false));
  // `pedal` holds the frame from before the tap, so it is looked up again once the animation has
  // ended.
  pedal = h.find(Query::id("pedal")).frame;
  EXPECT_DOUBLE_EQ(pedal.minY(), h.find(Query::id("head")).frame.minY()) << "now side by side";
}

TEST_F(ContentViewTest, OutsideAHostATitleFoldsItsSection) {
  make(std::nullopt, /*isPlugin=*/false);
  controller->selectedPedal.set(PedalKind::comp);
  Harness& h = screen();
  // The title is the fold control of an open section, whereas a folded one opens from its bar.
  h.tap(Query::text("CP-1 · COMPRESSOR"));
  h.finishAnimations();
  EXPECT_FALSE(readDefault<bool>(h.defaults(), ContentView::pedalUpKey, true));
  EXPECT_DOUBLE_EQ(h.find(Query::id("pedal")).frame.height(), 34);
}

TEST_F(ContentViewTest, ThePartFaceOfAnEffectReopensThePedalWhenAnotherIsChosen) {
  make(rigWithBoard("TWO", {PedalKind::comp, PedalKind::drive}));
  controller->selectedPedal.set(PedalKind::comp);
  Harness& h = screen(/*part=*/true, {700, 900});
  EXPECT_FALSE(h.exists(Query::id("tape")));
  h.tap(Query::text("CP-1 · COMPRESSOR"));  // folds even inside a host
  h.finishAnimations();
  EXPECT_DOUBLE_EQ(h.find(Query::id("pedal")).frame.height(), 34);
  EXPECT_TRUE(h.exists(Query::text("FOLDED")));
  // The pedal is changed on the controller, with no tap on the folded bar, so it is the new choice
  // itself that reopens the section.
  controller->selectedPedal.set(PedalKind::drive);
  h.update();
  h.update();
  // The open pedal is 290 points high here, against 34 when folded.
  EXPECT_DOUBLE_EQ(h.find(Query::id("pedal")).frame.height(), 290);
}

TEST_F(ContentViewTest, ThePartFaceOfAnInstrumentFoldsTheRigBlock) {
  make(std::nullopt, true, /*instrument=*/true);
  Harness& h = screen(/*part=*/true, {1000, 700});
  // The title's wording tells the state. The block starts folded, the first tap opens it and adds
  // TAP TO FOLD, and the second brings the short title back.
  EXPECT_TRUE(h.exists(Query::text("AMP · PEDALS")));
  h.tap(Query::id("rig"));
  h.finishAnimations();
  EXPECT_TRUE(h.exists(Query::text("AMP · PEDALS · TAP TO FOLD")));
  h.tap(Query::id("rig"));
  h.finishAnimations();
  EXPECT_TRUE(h.exists(Query::text("AMP · PEDALS")));
}

TEST_F(ContentViewTest, TheToastComesAndGoes) {
  make();
  Harness& h = screen();
  EXPECT_FALSE(h.exists(Query::id("toast")));
  controller->showToast("HELLO");
  h.update();
  EXPECT_TRUE(h.exists(Query::text("HELLO")));
  EXPECT_NEAR(h.find(Query::id("toast")).frame.minY(), 0, 0.5);
  // The toast is cleared by hand instead of waiting out its time; the animations then have to
  // finish before its text is gone.
  controller->toast.set(std::nullopt);
  h.finishAnimations();
  EXPECT_FALSE(h.exists(Query::text("HELLO")));
}

// A toast raised while a sheet covers the window is drawn over the sheet, at the window's top, undimmed.
TEST_F(ContentViewTest, AToastRaisedUnderASheetIsDrawnAboveIt) {
  make(std::nullopt, /*isPlugin=*/false);
  Harness& h = screen(false, {810, 566});
  controller->showRigs.set(true);
  h.update();
  h.finishAnimations();
  ASSERT_TRUE(h.exists(Query::text("PRESETS")));
  const std::string message = "THIS APP HAS NO NAME ON THE SHELF";
  controller->showToast(message);
  h.update();
  h.finishAnimations();

  const RecordingPainter rec = h.record();
  std::optional<std::size_t> sheetTitle, toastText;
  // Operations are recorded in the order they are painted, so the larger index lies on top. If a
  // text is painted more than once, its last index is kept.
  for (std::size_t i = 0; i < rec.ops().size(); ++i) {
    const auto& op = rec.ops()[i];
    if (op.kind != RecordingPainter::Kind::text) continue;
    if (op.text.text == "PRESETS") sheetTitle = i;
    if (op.text.text == message) toastText = i;
  }
  ASSERT_TRUE(sheetTitle && toastText);
  EXPECT_GT(*toastText, *sheetTitle) << "the toast is painted after the sheet";
  // Full opacity shows that the sheet's dimming does not reach the toast.
  EXPECT_DOUBLE_EQ(rec.ops()[*toastText].opacity, 1.0);
  // The origin is in the text's own coordinates; the transform turns it into a place in the
  // window, which is near the top.
  EXPECT_LT(rec.ops()[*toastText].transform.apply(rec.ops()[*toastText].origin).y, 100);

  controller->toast.set(std::nullopt);
  h.update();
  h.finishAnimations();
  EXPECT_FALSE(h.exists(Query::text(message)));
  // Clearing the toast leaves the sheet under it open.
  EXPECT_TRUE(h.exists(Query::text("PRESETS")));
}

TEST(ContentViewSheets, OneAtATimeInOrderAndAFlagRaisedMeanwhileIsShownNext) {
  // The flags are shared because the bindings keep using them from inside the harness while the
  // test changes them from outside.
  auto flags = std::make_shared<std::vector<bool>>(3, false);
  auto binding = [flags](std::size_t i) {
    // Indexing a `std::vector<bool>` gives a proxy object, so the getter converts it to a real
    // `bool`. The setter ignores the animation it is given.
    return Binding<bool>([flags, i] { return bool((*flags)[i]); },
                         [flags, i](const bool& v, const std::optional<Animation>&) { (*flags)[i] = v; });
  };
  std::vector<ContentView::SheetEntry> entries;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string name = "SHEET " + std::to_string(i);
    entries.push_back({binding(i), SheetOptions{}, [name] { return Text(name); }});
  }
  Harness h(ContentView::presentSheets(Text("ROOT"), entries), {400, 600});
  auto shown = [&] {
    // Nothing announces a change to these plain flags, so the tree is marked for rebuilding by
    // hand. Finishing the animations then takes a leaving sheet off before the texts are read.
    h.runtime().invalidate();
    h.update();
    h.finishAnimations();
    std::vector<std::string> out;
    for (int i = 0; i < 3; ++i) {
      if (h.exists(Query::text("SHEET " + std::to_string(i)))) out.push_back(std::to_string(i));
    }
    return out;
  };
  (*flags)[2] = true;
  EXPECT_EQ(shown(), std::vector<std::string>{"2"});
  (*flags)[0] = true;  // raised while sheet 2 is up
  (*flags)[1] = true;
  // Sheets 0 and 1 stand earlier in the list, but that order only decides who comes next and never
  // replaces a sheet that is up.
  EXPECT_EQ(shown(), std::vector<std::string>{"2"}) << "the sheet up stays up";
  (*flags)[2] = false;
  // Sheets 0 and 1 are both waiting, and the earlier entry wins whatever the order in which the
  // flags were raised.
  EXPECT_EQ(shown(), std::vector<std::string>{"0"}) << "then the first still asked for";
  (*flags)[0] = false;
  EXPECT_EQ(shown(), std::vector<std::string>{"1"});
}

TEST_F(ContentViewTest, TheLoopSheetOpensFromItsFlagAndCloseClearsIt) {
  make(rigWithBoard("LOOP", {PedalKind::looper}));
  Harness& h = screen();
  controller->showLoop.set(true);
  h.update();
  h.finishAnimations();
  ASSERT_TRUE(h.exists(Query::text("LOOP")));
  EXPECT_TRUE(h.exists(Query::text("REC — FOUR CLICKS, THEN IT DROPS")));
  EXPECT_TRUE(h.exists(Query::text("EMPTY — TAP THE PEDAL AND PLAY")));
  EXPECT_TRUE(h.exists(Query::text("—")));
  EXPECT_FALSE(h.exists(Query::text("END")));
  // With nothing recorded there is nothing to stop or clear, so both keys are disabled.
  EXPECT_FALSE(h.find(Query::text("STOP")).enabled);
  EXPECT_FALSE(h.find(Query::text("CLEAR")).enabled);

  const std::int32_t records = params().loopRecordReq.load();
  h.tap(Query::id("loop.pedal"));
  EXPECT_EQ(params().loopRecordReq.load(), records + 1);
  // The sheet picks up outside changes on its own tick, so one tick has to pass before the toast
  // appears in it.
  h.advance(LoopSheet::kTick);
  EXPECT_TRUE(h.exists(Query::id("loop.toast"))) << "the sheet repeats the toast";
  // Two clocks are moved in turn: `main` runs out the controller's toast time, then the harness
  // gives the sheet the tick in which it notices.
  main.advance(RigController::toastSeconds);
  h.advance(LoopSheet::kTick);
  h.finishAnimations();
  EXPECT_FALSE(h.exists(Query::id("loop.toast"))) << "and lets it go when the toast clears";
  EXPECT_FALSE(h.exists(Query::text("COUNT-IN…")));

  // COUNT turns the count-in off, so the hint changes from four clicks to tap and play.
  h.tap(Query::label("COUNT"));
  h.advance(LoopSheet::kTick);
  EXPECT_TRUE(h.exists(Query::text("REC — TAP AND PLAY")));

  // On an empty loop neither dragging along the strip nor SAVE may touch the rig, so the whole rig
  // is compared with this copy.
  const Rig before = controller->rig.get();
  const Point s = h.find(Query::id("strip")).center();
  h.drag(s, {s.x + 80, s.y}, 8);
  h.tap(Query::id("save"));
  EXPECT_EQ(controller->rig.get(), before);

  h.tap(Query::label("CLOSE"));
  h.finishAnimations();
  // Closing also lowers the flag that opened the sheet; left raised, it would ask for the sheet
  // again.
  EXPECT_FALSE(controller->showLoop.get());
  EXPECT_FALSE(h.exists(Query::text("REC — TAP AND PLAY")));
}

TEST_F(ContentViewTest, ASheetAskedForWhileAnotherIsUpShowsWhenThatOneCloses) {
  make(rigWithBoard("LOOP", {PedalKind::looper}));
  Harness& h = screen();
  controller->showLoop.set(true);
  h.update();
  h.finishAnimations();
  ASSERT_TRUE(h.exists(Query::label("CLOSE")));
  controller->showShelf.set(true);  // raised while the loop sheet is up
  h.update();
  h.finishAnimations();
  EXPECT_FALSE(h.exists(Query::text("THE SHELF")));
  // Closing the loop sheet lowers its flag and frees the place. The shelf's flag has stayed up all
  // along, so the shelf follows without being asked for again.
  h.tap(Query::label("CLOSE"));
  h.update();
  h.finishAnimations();
  EXPECT_FALSE(controller->showLoop.get());
  EXPECT_TRUE(controller->showShelf.get());
  EXPECT_TRUE(h.exists(Query::text("THE SHELF")));
}

TEST_F(ContentViewTest, TheManualReopensAtRestAfterASearchClosedWithEscape) {
  make(std::nullopt);
  Harness& h = screen();
  // Looks for part of a text, so the message is found whatever stands around the quoted words.
  auto showsText = [&h](const std::string& needle) {
    for (const std::string& t : h.texts())
      if (t.find(needle) != std::string::npos) return true;
    return false;
  };
  // Used for both openings, so the second goes through the same steps as the first. It returns
  // nothing because a failing `ASSERT_TRUE` leaves the function with a plain return.
  auto open = [&] {
    controller->showManual.set(true);
    h.update();
    h.finishAnimations();
    ASSERT_TRUE(h.exists(Query::id("manual-search")));
  };
  open();
  h.tap(Query::id("manual-search"));
  h.type("zither");
  h.update();
  // The typed word comes back in capitals. Seeing the message first proves there was a search to
  // forget.
  ASSERT_TRUE(showsText("NOTHING IN THE BOOK SAYS \u201cZITHER\u201d"));
  // One press of escape closes the whole manual even with text in the search field, and `press`
  // reports that the key was taken.
  EXPECT_TRUE(h.press(Key::escape));
  h.update();
  h.finishAnimations();
  ASSERT_FALSE(controller->showManual.get());
  ASSERT_FALSE(h.exists(Query::id("manual-search")));

  open();
  EXPECT_FALSE(h.exists(Query::id("manual-clear"))) << "the search starts empty";
  EXPECT_FALSE(showsText("NOTHING IN THE BOOK SAYS \u201cZITHER\u201d"));
}

TEST_F(ContentViewTest, TheDockStandsOnlyForAnInstrumentAtItsHeight) {
  struct Row {
    bool instrument, strings, chords;
    std::optional<double> height;
  };
  // The head and pedal keep their open default here, so the height depends on the chords alone:
  // 234 with them, 178 without. The first row asks for strings and chords but is no instrument, so
  // no dock appears.
  const Row rows[] = {
      {false, true, true, std::nullopt},
      {true, true, true, 234},
      {true, true, false, 178},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.instrument) + std::to_string(r.strings) + std::to_string(r.chords));
    make(std::nullopt, true, r.instrument);
    controller->showStrings.set(r.strings);
    Harness& h = screen(false, kWhole, {{GuitarSettings::chordsUpKey, r.chords}});
    // The test stops here on a mismatch, because the height below is read from the dock's frame.
    ASSERT_EQ(h.exists(Query::id("dock")), r.instrument);
    if (r.height) {
      EXPECT_DOUBLE_EQ(h.find(Query::id("dock")).frame.height(), *r.height);
    }
    // The screen is dropped before the next row's `make` replaces the controller it shows.
    harness.reset();
  }
}

TEST_F(ContentViewTest, TheBackgroundStoresTheRigOnlyOutsideAHost) {
  for (bool plugin : {true, false}) {
    SCOPED_TRACE(plugin);
    make(rigWithBoard("START", {PedalKind::comp}), plugin);
    Harness& h = screen();
    controller->apply(rigWithBoard("AWAY", {PedalKind::drive}));  // its debounced save has not run
    // Read after `apply` and before the phase changes, so a higher revision can only come from
    // going to the background.
    const std::int64_t revision = store.revision();
    h.runtime().setScenePhase(ScenePhase::background);
    h.update();
    if (plugin) {
      EXPECT_EQ(store.revision(), revision);
    } else {
      EXPECT_GT(store.revision(), revision);
      // A new revision alone does not say what was stored; the name shows that it is the rig just
      // applied and not the starting one.
      EXPECT_EQ(store.loadCurrent().name, "AWAY");
    }
    h.runtime().setScenePhase(ScenePhase::active);
    h.update();
    harness.reset();
  }
}

// On its way out a sheet keeps its stacking: the dimmed backdrop fades under the panel sliding down, and a
// toast over the sheet fades out over it, whichever sheet it is.
TEST_F(ContentViewTest, ASheetAndAToastOverItLeaveInTheirStackingOrder) {
  make(rigWithBoard("LOOP", {PedalKind::looper}), /*isPlugin=*/false);
  Harness& h = screen();
  const Color panelColor = Color::rgb255(28, 28, 30);  // the sheet's panel
  struct Found {
    std::optional<std::size_t> backdrop, panel, toast;
  };
  auto find = [&](const std::string& toast) {
    const RecordingPainter rec = h.record();
    Found f;
    for (std::size_t i = 0; i < rec.ops().size(); ++i) {
      const auto& op = rec.ops()[i];
      const auto* color = std::get_if<Color>(&op.paint);
      // The backdrop is known by its paint: black at 0.35 opacity across the whole window. That is
      // the colour's own opacity, which is separate from the operation's.
      if (op.kind == RecordingPainter::Kind::fill && color && color->red == 0 && color->green == 0 &&
          color->blue == 0 && std::abs(color->opacity - 0.35) < 1e-9 && op.frame.width() >= kWhole.width - 1)
        f.backdrop = i;
      // Only the first fill in the panel's colour is kept, as later ones may lie on the panel. The
      // backdrop and the toast keep their last match.
      if (op.kind == RecordingPainter::Kind::fill && color && *color == panelColor && !f.panel) f.panel = i;
      if (op.kind == RecordingPainter::Kind::text && op.text.text == toast) f.toast = i;
    }
    return f;
  };
  // Pointers to members let one loop raise and lower the flag of each sheet in turn.
  for (auto flag : {&RigController::showManual, &RigController::showRigs, &RigController::showShelf,
                    &RigController::showTakes, &RigController::showTape, &RigController::showLoop}) {
    (controller.get()->*flag).set(true);
    h.update();
    h.finishAnimations();
    controller->toast.set(std::string("LEAVING"));
    h.update();
    h.finishAnimations();
    controller->toast.set(std::nullopt);
    // Only 0.05 seconds pass, so the toast is still being painted while it fades; finishing the
    // animation would leave nothing to compare.
    h.advance(0.05);
    Found f = find("LEAVING");
    ASSERT_TRUE(f.panel && f.toast);
    EXPECT_GT(*f.toast, *f.panel) << "the toast fades out over the sheet";
    (controller.get()->*flag).set(false);
    // The sheet too is caught partway out, while both its backdrop and its panel are still drawn.
    h.advance(0.1);
    f = find("LEAVING");
    ASSERT_TRUE(f.backdrop && f.panel);
    EXPECT_LT(*f.backdrop, *f.panel) << "the backdrop stays under the panel";
    // The sheet has to be gone before the next flag is raised, since only one shows at a time.
    h.finishAnimations();
  }
}

// The toast a press raises lies over the controls under it but lets taps through: SPKR pressed twice half a
// second apart (the first press's toast still up) steps the speaker twice.
TEST_F(ContentViewTest, TapsGoThroughTheToastToWhatLiesUnder) {
  // The cabinets are set up before `make`, and their names are read only after the render
  // resources are allocated.
  useCabinets(3);
  make();
  unit->allocateRenderResources();
  const std::vector<LoadedIR> loaded = unit->loadedIRs();
  ASSERT_EQ(loaded.size(), 3u);
  Harness& h = screen();
  const int first = controller->speakerIndex();
  // The index counts from 1, so the name is at `first - 1`; an index of 0 would point before the
  // list.
  ASSERT_GT(first, 0);
  // The point is kept for both taps, because the plate's text carries the speaker's name and
  // changes with the first.
  const Point plate = h.find(Query::text("SPKR · " + loaded[std::size_t(first - 1)].name)).center();
  h.tap(plate);
  h.advance(0.5);
  ASSERT_TRUE(h.exists(Query::id("toast")));
  const Rect toast = h.find(Query::id("toast")).frame;
  // Without this overlap the second tap would prove nothing about the toast letting it through.
  ASSERT_TRUE(toast.contains(plate)) << "the toast lies over the plate";
  h.tap(plate);
  // Two steps round the indices 1 to 3: from 1 to 3, from 2 to 1, from 3 to 2. A tap swallowed by
  // the toast would leave the speaker one step on.
  EXPECT_EQ(controller->speakerIndex(), (first + 1) % 3 + 1);
}

}  // namespace
}  // namespace k72

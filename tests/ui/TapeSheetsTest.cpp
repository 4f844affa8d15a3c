// The tape deck's view and the tape, takes, shelf and presets sheets through the harness, with a gallery of
// their main states written as PNGs into the build folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/foundation/Text.h"
#include "platform/media/SoundFile.h"
#include "platform/ui/UI.h"
#include "src/tape/SessionSpool.h"
#include "src/tape/VantorLibrary.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/main/ContentView.h"
#include "src/ui/tape/RigsSheet.h"
#include "src/ui/tape/ShelfSheet.h"
#include "src/ui/tape/TakesSheet.h"
#include "src/ui/tape/TapeDeckView.h"
#include "src/ui/tape/TapeSheet.h"
#include "tests/support/GalleryPage.h"
#include "tests/ui/MainScreenFixture.h"
#include "tests/ui/TapeDeckFixture.h"

namespace k72 {
namespace {

using namespace ui;
namespace fs = std::filesystem;

class TapeSheetsTest : public k72test::MainScreenFixture {
 protected:
  void gallery(Harness& h, const std::string& name) {
    h.advance(0.2);
    h.finishAnimations();
    EXPECT_EQ(writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/" + name + ".png"), "") << name;
  }
  // A take folder under Documents/Takes with `seconds` of audio and, when given, a rig file.
  fs::path takeFolder(const std::string& name, double seconds, std::optional<std::string> rigJson) {
    const fs::path folder = home / "Documents" / "Takes" / name;
    fs::create_directories(folder);
    std::vector<float> samples(static_cast<std::size_t>(seconds * 8000), 0.1f);
    EXPECT_TRUE(media::writeWav16(folder / "audio.wav", {samples, samples}, 8000));
    if (rigJson) write(folder / "rig.rig.json", *rigJson);
    return folder;
  }
  Harness& showDeck(k72test::DeckRig& rig, bool withCrate = true) {
    auto model = rig.make();
    if (!withCrate) {
      TapeDeckInputs in = model->inputs();
      in.crateName = nullptr;
      in.sessionURL = nullptr;
      in.shelfSend = nullptr;
      rig.model = model = std::make_shared<TapeDeckModel>(*rig.tape, std::move(in), rig.main);
    }
    return show(TapeDeckView{model, TapeTheme::faceplate(), TapeSheet::kSubtitle, [] { return View(); }}.background(
                    Palette::chassis),
                {700, 620});
  }
};

TEST_F(TapeSheetsTest, DeckRowsFollowTheInputsAndTheRing) {
  make();
  k72test::DeckRig rig(100);
  rig.sessionURL = [this] { return home / "Documents" / "Takes" / "K-72 SESSION 240105-140309.wav"; };
  Harness& h = showDeck(rig);
  for (const char* text : {"TAPE", "RECORDING", "LAST 10 SEC", "LAST 30 SEC", "LAST MINUTE", "ALL OF IT",
                           "OR CUT A PART", "· DRAG BACK ON THE TAPE, THEN MOVE START AND END", "PLAY", "LOOP",
                           "BACK TO NOW", "KEEP THIS PART", "SEND TO T-8", "SEND TO LIBRARY", "PAUSE THE TAPE",
                           "RECORD UP TO AN HOUR", "SEND EVERY KEPT RECORDING TO THE LIBRARY"})
    EXPECT_TRUE(h.exists(Query::text(text))) << text;
  EXPECT_EQ(h.find(Query::id("strip")).frame.size.height, 84);
  EXPECT_EQ(h.find(Query::id("handles")).frame.size.height, 26);
  EXPECT_FALSE(h.exists(Query::id("zoom")));
  gallery(h, "tape-deck-live");

  // The print-to-shelf toggle is kept in the defaults and reaches the keeps.
  rig.tape->reviewing = true;  // the ring takes a keep's seek at once
  h.tap(Query::text("LAST 10 SEC"));
  EXPECT_TRUE(rig.shelfSends.empty());
  h.tap(Query::label("Send every kept recording to the library"));
  h.update();
  EXPECT_TRUE(readDefault<bool>(h.defaults(), TapeDeckView::printsToShelfKey, false));
  h.tap(Query::text("LAST 10 SEC"));
  EXPECT_EQ(rig.shelfSends.size(), 1u);
  rig.tape->reviewing = false;
  EXPECT_TRUE(h.exists(Query::label("Stop sending every kept recording to the library")));

  // Reviewing 12.34 s back with a part of 20 s, zoomed to ×4, the tape paused.
  rig.tape->reviewing = true;
  rig.tape->head = rig.tape->total - static_cast<std::int64_t>(12.34 * 48000);
  rig.model->inBehind = 30;
  rig.model->outBehind = 10;
  h.tap(Query::label("Zoom in"));
  h.tap(Query::label("Zoom in"));
  h.tap(Query::text("PAUSE THE TAPE"));
  h.advance(0.1);
  EXPECT_TRUE(h.exists(Query::text("12.3 SEC BACK")));
  EXPECT_TRUE(h.exists(Query::text("×4")));
  EXPECT_TRUE(h.exists(Query::text("· 20 SEC")));
  EXPECT_TRUE(h.exists(Query::text("START THE TAPE")));
  EXPECT_TRUE(h.exists(Query::text("TAPE PAUSED · NOTHING YOU PLAY IS RECORDED")));
  EXPECT_FALSE(rig.tape->capturing);
  gallery(h, "tape-deck-review");

  rig.tape->reviewing = false;
  h.advance(0.1);
  EXPECT_TRUE(h.exists(Query::text("PAUSED")));

  // Leaving the deck puts the ring back to recording, live and unlooped.
  rig.tape->loopSelection = true;
  h.setRoot(View());
  EXPECT_TRUE(rig.tape->capturing);
  EXPECT_TRUE(rig.tape->liveRequest);
  EXPECT_FALSE(rig.tape->loopSelection);
}

// A keep waits for the tape to stop before it prints: meanwhile every keep key is disabled, so a second tap
// (a double tap, an impatient one) keeps nothing more.
TEST_F(TapeSheetsTest, KeepKeysStayDisabledWhileAKeepWaits) {
  make();
  k72test::DeckRig rig(100);
  Harness& h = showDeck(rig);
  h.tap(Query::id("LAST 10 SEC"));
  h.update();
  ASSERT_TRUE(rig.model->keeping);
  for (const char* key : {"LAST 10 SEC", "LAST 30 SEC", "LAST MINUTE", "ALL OF IT"})
    EXPECT_FALSE(h.find(Query::text(key)).enabled) << key;
  h.tap(Query::id("LAST 10 SEC"));
  h.tap(Query::id("ALL OF IT"));
  rig.main.advance(5);
  h.update();
  EXPECT_EQ(rig.exports.size(), 1u);
  EXPECT_FALSE(rig.model->keeping);
  EXPECT_TRUE(h.find(Query::text("LAST 10 SEC")).enabled);
}

// A take previewing when its sheet goes away falls silent with it.
TEST_F(TapeSheetsTest, LeavingATakesSheetStopsThePreview) {
  struct Sheet {
    const char* name;
    std::function<View()> make;
  };
  const Sheet sheets[] = {{"tape", [] { return View(TapeSheet{}); }}, {"takes", [] { return View(TakesSheet{}); }}};
  for (const Sheet& sheet : sheets) {
    SCOPED_TRACE(sheet.name);
    make();
    fs::remove_all(home / "Documents" / "Takes");
    takeFolder("K-72 BLUE 240105-140309", 2, std::nullopt);
    Harness& h = show(sheet.make(), {760, 900});
    controller->reloadTakes();
    h.update();
    h.tap(Query::id("preview"));
    ASSERT_TRUE(controller->previewURL.get());
    ASSERT_EQ(output->playing(), 1);
    h.setRoot(View());
    EXPECT_FALSE(controller->previewURL.get());
    EXPECT_EQ(output->playing(), 0);
  }
}

TEST_F(TapeSheetsTest, DeckWithoutOptionalInputs) {
  make();
  k72test::DeckRig rig(100);
  Harness& h = showDeck(rig, false);
  for (const char* text :
       {"SEND TO T-8", "SEND TO LIBRARY", "RECORD UP TO AN HOUR", "SEND EVERY KEPT RECORDING TO THE LIBRARY"})
    EXPECT_FALSE(h.exists(Query::text(text))) << text;
  EXPECT_TRUE(h.exists(Query::text("KEEP THIS PART")));
}

TEST_F(TapeSheetsTest, StripAndHandleDrawing) {
  EXPECT_EQ(TapeDeckView::peakBins(300), 150);
  EXPECT_EQ(TapeDeckView::peakBins(100), 60);
  EXPECT_EQ(TapeDeckView::partBarWidth(100, 130), 30);
  EXPECT_EQ(TapeDeckView::partBarWidth(100, 102), 4);
  make();
  k72test::DeckRig rig(100);
  Harness& h = showDeck(rig);
  const Rect strip = h.find(Query::id("strip")).frame;
  // A touch at the strip's middle marks START 50 s back in the 100-second window.
  h.drag(strip.center(), strip.center(), 1);
  EXPECT_NEAR(rig.model->inBehind, 50, 0.5);
  h.update();
  EXPECT_TRUE(h.exists(Query::text("END")));  // a wide part shows its labels
}

TEST_F(TapeSheetsTest, TapeSheetOverTheUnitsEmptyRing) {
  make();
  Harness& h = show(TapeSheet{}, {760, 900});
  EXPECT_TRUE(h.exists(Query::text("· RECORDS WHAT THE AMP PLAYS")));
  EXPECT_TRUE(h.exists(Query::text("NOTHING KEPT YET — PRESS A KEEP KEY ABOVE")));
  EXPECT_TRUE(h.exists(Query::text("0")));  // the header count
  h.tap(Query::text("LAST 30 SEC"));
  EXPECT_TRUE(h.exists(Query::text("NOTHING PLAYED YET")));
  h.tap(Query::text("KEEP THIS PART"));
  EXPECT_TRUE(h.exists(Query::text("DRAG BACK ON THE TAPE TO PICK A PART FIRST")));
  gallery(h, "tape-sheet-empty");

  std::vector<std::string> answers;
  TapeSheet::sendNewest([&](std::string a) { answers.push_back(std::move(a)); });
  EXPECT_THAT(answers, ::testing::ElementsAre("NOTHING TO SEND"));
}

// A long recording goes into Documents/Takes, made when missing, and nowhere else: without a Documents
// folder to use (here one that everyone may write) there is no place, and the spool does not start.
TEST_F(TapeSheetsTest, ALongRecordingGoesOnlyIntoDocumentsTakes) {
  make();
  const auto now = std::chrono::system_clock::now();
  const fs::path url = TapeSheet::sessionURL(now);
  EXPECT_EQ(url.parent_path(), home / "Documents" / "Takes");
  EXPECT_TRUE(url.filename().string().starts_with("K-72 SESSION "));
  EXPECT_TRUE(fs::is_directory(url.parent_path()));

  fs::permissions(home / "Documents", fs::perms::all);
  EXPECT_EQ(TapeSheet::sessionURL(now), fs::path());
  SessionSpool spool(backend->idleTape(), main);
  EXPECT_EQ(spool.start(TapeSheet::sessionURL(now)), "COULD NOT START THE RECORDING");
  fs::permissions(home / "Documents", fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(home / "Documents" / "Takes"));
}

TEST_F(TapeSheetsTest, TapeSheetRowsAndTheirActions) {
  make();
  takeFolder("K-72 BLUE 240105-140309", 125.9, R"({"name":"BLUE TAKE"})");
  takeFolder("K-72 SESSION 240105-150000", 3, std::nullopt);
  Harness& h = show(TapeSheet{}, {760, 900});
  h.update();
  EXPECT_TRUE(h.exists(Query::text("2")));  // the header count
  EXPECT_TRUE(h.exists(Query::text("2:05")));
  EXPECT_TRUE(h.exists(Query::text("0:03 · SESSION")));
  EXPECT_EQ(h.findAll(Query::label("Load this take's rig")).size(), 1u);  // only the take with a rig
  gallery(h, "tape-sheet-takes");

  // A rig file that is JSON but no rig leaves the rig alone.
  const std::string before = controller->rig->name;
  h.tap(Query::label("Load this take's rig"));
  EXPECT_EQ(toast(), "NO RIG RODE WITH THIS TAKE");
  EXPECT_EQ(controller->rig->name, before);

  // Erasing asks first; cancelling keeps the take.
  h.tap(h.findAll(Query::label("Erase the take"))[0].center());
  EXPECT_TRUE(h.exists(Query::text("Erase this recording?")));
  h.tap(Query::text("Cancel"));
  EXPECT_EQ(controller->takes->size(), 2u);
  h.tap(h.findAll(Query::label("Erase the take"))[0].center());
  h.tap(Query::text("Erase"));
  EXPECT_EQ(controller->takes->size(), 1u);
  EXPECT_EQ(toast(), "TAKE ERASED");
}

TEST_F(TapeSheetsTest, TakeRigsNeedARigsOwnKeys) {
  make();
  struct Case {
    const char* json;
    bool loads;
  };
  const Case cases[] = {
      {R"({"name":"ONLY A NAME"})", false},
      {R"({"notes":[1,2,3]})", false},
      {R"([1,2])", false},
      {"not json", false},
      {R"({"name":"OLD","chain":[{"kind":4,"enabled":true}]})", true},
      {R"({"name":"AMP ONLY","amp":{}})", true},
  };
  for (const Case& c : cases) {
    fs::remove_all(home / "Documents" / "Takes");
    takeFolder("K-72 X 240105-140309", 1, c.json);
    const auto take = *VantorTake::load(home / "Documents" / "Takes" / "K-72 X 240105-140309");
    EXPECT_EQ(TapeSheet::loadTakeRig(*controller, take), c.loads) << c.json;
    EXPECT_EQ(toast(), c.loads ? "THE TAKE'S RIG — ROLLING" : "NO RIG RODE WITH THIS TAKE") << c.json;
  }
}

TEST_F(TapeSheetsTest, TakesSheet) {
  make();
  Harness& h = show(TakesSheet{}, {600, 700});
  ASSERT_TRUE(h.exists(Query::id("emptyNote")));
  // The note's two lines of 10-point mono stand 4 points further apart than plain lines would.
  const std::string note = "NOTHING ON THE SHELF YET.\nTHE RECORD DOT CATCHES WHAT THE AMP PUTS OUT.";
  TextStyle plain;
  plain.font = Font::monospaced(10, FontWeight::medium);
  EXPECT_NEAR(h.find(Query::text(note)).frame.height(), h.measurer().layout(note, plain).size.height + 4, 0.01);
  EXPECT_TRUE(h.exists(Query::text("ALSO IN FILES ▸ ON MY IPHONE ▸ K-72 ▸ TAKES")));
  gallery(h, "takes-sheet-empty");

  takeFolder("K-72 BLUE 240105-140309", 61, std::string(R"({"name":"TAKEN","chain":[]})"));
  takeFolder("K-72 GREEN 240105-140310", 0.5, std::nullopt);
  controller->showTakes = true;
  controller->reloadTakes();
  h.update();
  EXPECT_FALSE(h.exists(Query::id("emptyNote")));
  EXPECT_EQ(h.findAll(Query::text("RIG")).size(), 1u);
  EXPECT_TRUE(h.exists(Query::text("1:01")));
  EXPECT_TRUE(h.exists(Query::text("0:00")));
  gallery(h, "takes-sheet-rows");

  h.tap(Query::text("RIG"));
  EXPECT_EQ(toast(), "THE TAKE'S RIG — ROLLING");
  EXPECT_FALSE(controller->showTakes.get());
  EXPECT_EQ(controller->rig->name, "TAKEN");

  controller->showTakes = true;
  h.tap(h.findAll(Query::id("erase"))[0].center());
  EXPECT_TRUE(h.exists(Query::text("Erase this take?")));
  h.tap(Query::text("Erase"));
  EXPECT_EQ(controller->takes->size(), 1u);

  h.tap(Query::text("CLOSE"));
  EXPECT_FALSE(controller->showTakes.get());

  for (const auto& [seconds, text] :
       {std::pair{0.0, "0:00"}, {59.9, "0:59"}, {61.0, "1:01"}, {3600.0, "60:00"}, {125.9, "2:05"}, {NAN, "0:00"}})
    EXPECT_EQ(TakesSheet::lengthText(seconds), text);
  std::tm march{};
  march.tm_year = 124;
  march.tm_mon = 2;
  march.tm_mday = 5;
  march.tm_hour = 14;
  march.tm_min = 7;
  march.tm_isdst = -1;
  EXPECT_EQ(TapeSheet::dateText(std::chrono::system_clock::from_time_t(std::mktime(&march))), "MAR 5 · 14:07");
}

// The long recording the deck stops is in the RECORDINGS panel below it, as the deck's message says; while it is
// being written it is not.
TEST_F(TapeSheetsTest, AStoppedLongRecordingIsListedBelowTheDeck) {
  make();
  Harness& h = show(TapeSheet{}, {760, 900});
  h.tap(Query::text("RECORD UP TO AN HOUR"));
  main.runReady();
  h.update();
  ASSERT_TRUE(backend->sessionSpool().isRecording());
  controller->reloadTakes();
  EXPECT_TRUE(controller->takes->empty());

  h.tap(Query::text("STOP THE LONG RECORDING"));
  main.runReady();
  h.update();
  EXPECT_TRUE(h.exists(Query::text("LONG RECORDING KEPT · IT IS LISTED BELOW")));
  ASSERT_EQ(controller->takes->size(), 1u);
  EXPECT_EQ(controller->takes->front().take.url, backend->sessionSpool().url());
  EXPECT_TRUE(h.exists(Query::text("0:00 · SESSION")));
  EXPECT_TRUE(h.exists(Query::text("1")));  // the header count
}

// A long recording's WAV beside the take folders is a row of both lists, marked SESSION: it plays, shares its
// file and is erased like a take, and has no rig to load.
TEST_F(TapeSheetsTest, ALongRecordingIsASessionRowWithoutARig) {
  make();
  takeFolder("K-72 BLUE 240105-140309", 61, std::string(R"({"name":"TAKEN","chain":[]})"));
  const fs::path recording = home / "Documents" / "Takes" / "K-72 SESSION 240105-150000.wav";
  std::vector<float> samples(3 * 8000, 0.1f);
  ASSERT_TRUE(media::writeWav16(recording, {samples, samples}, 8000));
  fs::last_write_time(recording, fs::last_write_time(recording) + std::chrono::minutes(1));
  controller->showTakes = true;
  controller->reloadTakes();
  ASSERT_EQ(controller->takes->size(), 2u);

  Harness& h = show(TakesSheet{}, {600, 700});
  h.update();
  EXPECT_TRUE(h.exists(Query::text("0:03 · SESSION")));
  EXPECT_TRUE(h.exists(Query::text("1:01")));
  EXPECT_EQ(h.findAll(Query::text("RIG")).size(), 1u);  // the take folder's only
  EXPECT_EQ(h.findAll(Query::id("share")).size(), 2u);
  gallery(h, "takes-sheet-session");

  // The newest row is the recording: it previews its own file, and erasing it removes that file alone.
  h.tap(h.findAll(Query::id("preview"))[0].center());
  EXPECT_EQ(controller->previewURL.get(), recording);
  h.tap(h.findAll(Query::id("erase"))[0].center());
  h.tap(Query::text("Erase"));
  EXPECT_EQ(toast(), "TAKE ERASED");
  EXPECT_FALSE(fs::exists(recording));
  EXPECT_FALSE(controller->previewURL.get());
  ASSERT_EQ(controller->takes->size(), 1u);
  EXPECT_FALSE(h.exists(Query::text("0:03 · SESSION")));
}

// Each list's erase prompt says what goes: a long recording is one WAV with no rig beside it; a take folder,
// even one named SESSION and without a rig file, goes with its rig.
TEST_F(TapeSheetsTest, TheErasePromptSaysWhatGoes) {
  make();
  takeFolder("K-72 BLUE 240105-140309", 61, std::string(R"({"name":"TAKEN","chain":[]})"));
  takeFolder("K-72 SESSION 240105-140310", 3, std::nullopt);
  const fs::path recording = home / "Documents" / "Takes" / "K-72 SESSION 240105-150000.wav";
  std::vector<float> samples(2 * 8000, 0.1f);
  ASSERT_TRUE(media::writeWav16(recording, {samples, samples}, 8000));
  fs::last_write_time(recording, fs::last_write_time(recording) + std::chrono::minutes(1));
  controller->reloadTakes();
  const std::vector<RigController::Take> takes = controller->takes.get();
  ASSERT_EQ(takes.size(), 3u);
  struct Sheet {
    const char* name;
    View view;
    Query erase;
  };
  for (const Sheet& sheet : {Sheet{"tape sheet", TapeSheet{}, Query::label("Erase the take")},
                             Sheet{"takes sheet", TakesSheet{}, Query::id("erase")}}) {
    controller->showTakes = true;
    Harness& h = show(sheet.view, {760, 900});
    h.update();
    for (std::size_t i = 0; i < takes.size(); ++i) {
      const bool wav = takes[i].take.url == recording;
      h.tap(h.findAll(sheet.erase).at(i).center());
      EXPECT_EQ(h.exists(Query::text("The WAV goes with it.")), wav) << sheet.name << ", row " << i;
      EXPECT_EQ(h.exists(Query::text("The WAV and its rig go with it.")), !wav) << sheet.name << ", row " << i;
      h.tap(Query::text("Cancel"));
    }
  }
  EXPECT_EQ(controller->takes->size(), 3u);
}

TEST_F(TapeSheetsTest, ShelfSheet) {
  make(k72test::rigWithBoard("SHELF", {}));
  Harness& h = show(ShelfSheet{}, {500, 900});
  const auto g = ShelfSheet::groups(controller->rig.get());
  EXPECT_THAT(g.plain, ::testing::ElementsAre(PedalKind::comp, PedalKind::drive, PedalKind::fuzz, PedalKind::chorus,
                                              PedalKind::delay, PedalKind::looper, PedalKind::reverb));
  EXPECT_EQ(g.experiments.size(), 6u);
  EXPECT_TRUE(h.exists(Query::text("EXPERIMENTS")));
  EXPECT_LT(h.find(Query::text("RV-1")).frame.origin.y, h.find(Query::text("EXPERIMENTS")).frame.origin.y);
  EXPECT_EQ(h.find(Query::id("RV-1")).frame.size.height, 40);
  gallery(h, "shelf-sheet-all");

  controller->showShelf = true;
  h.tap(Query::text("CP-1"));
  EXPECT_FALSE(controller->showShelf.get());
  EXPECT_EQ(controller->rig->chain.back().kind, PedalKind::comp);
  EXPECT_EQ(toast(), "CP-1 ON THE BOARD · ON");

  // A full board: the toast says so, the board stays, the sheet closes.
  make(k72test::rigWithBoard("FULL", {PedalKind::quartz, PedalKind::springs, PedalKind::caravan, PedalKind::lighthouse,
                                      PedalKind::hourglass, PedalKind::wireless, PedalKind::comp, PedalKind::drive}));
  Harness& full = show(ShelfSheet{}, {500, 900});
  EXPECT_FALSE(full.exists(Query::text("EXPERIMENTS")));
  controller->showShelf = true;
  full.tap(Query::text("RV-1"));
  EXPECT_EQ(toast(), "BOARD FULL — EIGHT SLOTS. PULL ONE FIRST");
  EXPECT_EQ(controller->rig->chain.size(), 8u);
  EXPECT_FALSE(controller->showShelf.get());
}

TEST_F(TapeSheetsTest, RigsSheet) {
  Rig mine = k72test::rigWithBoard("MINE", {PedalKind::comp, PedalKind::delay});
  mine.chain[1].enabled = false;
  make(mine, /*isPlugin=*/false);
  Harness& h = show(RigsSheet{}, {600, 900});
  h.update();
  EXPECT_FALSE(h.exists(Query::text("SAVED")));
  EXPECT_TRUE(h.exists(Query::text("FACTORY")));
  EXPECT_FALSE(h.exists(Query::id("delete")));
  EXPECT_TRUE(h.exists(Query::text("MINE")));  // the field holds the current rig's name
  gallery(h, "rigs-sheet-factory");

  h.tap(Query::text("SAVE"));
  EXPECT_EQ(controller->userLibrary->size(), 1u);
  EXPECT_EQ(controller->userLibrary->front().name, "MINE");
  EXPECT_TRUE(h.exists(Query::text("NAME THIS PRESET")));  // emptied
  EXPECT_TRUE(h.exists(Query::text("SAVED")));
  EXPECT_EQ(h.find(Query::text("MINE")).font.weight, FontWeight::semibold);  // the current mark
  gallery(h, "rigs-sheet-saved");

  // The name is saved as typed (trimmed and upper-cased by the controller); only its file name is made safe.
  struct Case {
    const char* typed;
    const char* saved;
  };
  for (const Case& c : {Case{"AC/DC", "AC/DC"}, Case{" ../../etc/x ", "../../ETC/X"}, Case{"mine", "MINE"}}) {
    controller->setUserLibrary({});
    h.tap(Query::id("field"));
    h.type(c.typed);
    h.tap(Query::text("SAVE"));
    ASSERT_EQ(controller->userLibrary->size(), 1u) << c.typed;
    EXPECT_EQ(controller->userLibrary->front().name, c.saved);
    EXPECT_EQ(controller->rig->name, c.saved);
  }

  // Deleting removes every rig of exactly that name and leaves the current rig loaded.
  Rig other = mine;
  other.name = "MINE ";
  controller->setUserLibrary({controller->userLibrary->front(), other, controller->userLibrary->front()});
  h.update();
  h.tap(h.findAll(Query::id("delete"))[0].center());
  ASSERT_EQ(controller->userLibrary->size(), 1u);
  EXPECT_EQ(controller->userLibrary->front().name, "MINE ");
  EXPECT_EQ(controller->rig->name, "MINE");
  EXPECT_TRUE(h.exists(Query::text("CLOSE")));
}

}  // namespace
}  // namespace k72

namespace k72 {
namespace {

using namespace ui;

class TapeSheetsFromMainTest : public k72test::MainScreenFixture {};

TEST_F(TapeSheetsFromMainTest, TheMainScreenPresentsEachSheetWhileItsFlagIsUp) {
  make(std::nullopt, /*isPlugin=*/false);
  Harness& h = show(ContentView{&store}, {1051.95, 735.06});
  struct Case {
    fnd::Published<bool> RigController::*flag;
    const char* title;
  };
  const Case cases[] = {{&RigController::showTape, "RECORDINGS"},
                        {&RigController::showTakes, "TAKES"},
                        {&RigController::showRigs, "PRESETS"},
                        {&RigController::showShelf, "THE SHELF"}};
  for (const Case& c : cases) {
    (controller.get()->*c.flag) = true;
    h.advance(0.5);
    h.finishAnimations();
    EXPECT_TRUE(h.exists(Query::text(c.title))) << c.title;
    (controller.get()->*c.flag) = false;
    h.advance(0.5);
    h.finishAnimations();
    EXPECT_FALSE(h.exists(Query::text(c.title))) << c.title;
  }
}

}  // namespace
}  // namespace k72

namespace k72 {
namespace {

using namespace ui;

class TapeEscapeTest : public k72test::MainScreenFixture {};

// The tape deck's close key answers Escape as the cancel key; the sheets without one keep their flag.
TEST_F(TapeEscapeTest, EscapeClosesTheTapeSheetAndNotTheOthers) {
  make(std::nullopt, /*isPlugin=*/false);
  Harness& h = show(ContentView{&store}, {1051.95, 735.06});
  controller->showTape = true;
  h.advance(0.5);
  h.finishAnimations();
  ASSERT_TRUE(h.exists(Query::text("RECORDINGS")));
  EXPECT_TRUE(h.press(Key::escape));
  h.advance(0.5);
  h.finishAnimations();
  EXPECT_FALSE(controller->showTape.get());
  EXPECT_FALSE(h.exists(Query::text("RECORDINGS")));

  controller->showTakes = true;
  h.advance(0.5);
  h.finishAnimations();
  EXPECT_FALSE(h.press(Key::escape));
  EXPECT_TRUE(controller->showTakes.get());
}

}  // namespace
}  // namespace k72

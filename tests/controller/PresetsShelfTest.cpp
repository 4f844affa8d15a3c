// Adding pedals, saving presets, rig files on the shelf and importing the shelf's rigs.
#include "tests/controller/ControllerFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "platform/foundation/Text.h"

namespace {

using namespace k72;
using k72test::ControllerFixture;
using k72test::kindsOf;
using k72test::rigWith;

using Presets = ControllerFixture;

std::vector<std::string> namesOf(const std::vector<Rig>& rigs) {
  std::vector<std::string> out;
  for (const Rig& r : rigs) out.push_back(r.name);
  return out;
}

TEST_F(Presets, AddingPedalsFillsTheBoardUpToEight) {
  using K = PedalKind;
  RigController& c =
      make(k72test::kEffect, rigWith("R", {K::drive, K::fuzz, K::chorus, K::delay, K::looper, K::quartz, K::reverb}));
  const std::int32_t rev = revision();
  c.addPedal(K::comp);
  EXPECT_EQ(c.rig->chain.size(), 8u);
  EXPECT_EQ(c.rig->chain.back(), PedalConfig::defaults(K::comp, true));
  EXPECT_EQ(c.selectedPedal.get(), K::comp);
  EXPECT_EQ(toast(), "CP-1 ON THE BOARD · ON");
  EXPECT_NE(revision(), rev);

  c.addPedal(K::springs);
  EXPECT_EQ(toast(), "BOARD FULL — EIGHT SLOTS. PULL ONE FIRST");
  EXPECT_EQ(c.rig->chain.size(), 8u);

  c.showToast("BEFORE");
  c.addPedal(K::drive);  // already on the board: nothing, even when full
  EXPECT_EQ(toast(), "BEFORE");
}

TEST_F(Presets, SavingStoresAtTheFrontAndFilesTheRig) {
  const fs::path docs = makeCloud();
  main.manualClock().setDate(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  RigController& c = make(k72test::kEffect, rigWith("R", {PedalKind::delay}));
  c.setUserLibrary({rigWith("OLD", {})});
  std::vector<std::string> toasts;
  c.toast.onDidSet([&](const std::optional<std::string>&) {
    if (c.toast.get()) toasts.push_back(*c.toast.get());
  });
  c.savePreset(" \tdeluxe crunch  ");
  EXPECT_EQ(namesOf(c.userLibrary.get()), (std::vector<std::string>{"DELUXE CRUNCH", "OLD"}));
  EXPECT_EQ(c.rig->name, "DELUXE CRUNCH");
  EXPECT_EQ(c.rig->ts, 1700000000.0);
  EXPECT_EQ(unit->rig().name, "DELUXE CRUNCH");
  EXPECT_EQ(toasts, (std::vector<std::string>{"SAVED DELUXE CRUNCH", "FILING…"}));

  main.runReady();
  EXPECT_EQ(toast(), "ON THE LIBRARY — FIND IT IN P-3");
  const fs::path file = docs / "K-72" / "RIGS" / "K-72 DELUXE CRUNCH RIG.rig.json";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(Rig::decode(read(file)), c.rig.get());

  // Saving under the same name replaces in place with a new time, and rewrites the file.
  c.setUserLibrary({rigWith("FIRST", {}), c.userLibrary->front(), rigWith("LAST", {})});
  main.manualClock().advance(60);
  c.setKnob(PedalKind::delay, 0, 0.9);
  c.savePreset("Deluxe Crunch");
  EXPECT_EQ(namesOf(c.userLibrary.get()), (std::vector<std::string>{"FIRST", "DELUXE CRUNCH", "LAST"}));
  EXPECT_EQ(c.userLibrary.get()[1].ts, 1700000060.0);
  EXPECT_EQ(c.userLibrary.get()[1].chain[0].knobs[0], 0.9);
  main.runReady();
  EXPECT_EQ(toast(), "ON THE LIBRARY — FIND IT IN P-3");
  EXPECT_EQ(Rig::decode(read(file)).ts, 1700000060.0);

  // A blank name does nothing.
  c.showToast("QUIET");
  c.savePreset(" \t ");
  EXPECT_EQ(toast(), "QUIET");
  EXPECT_EQ(c.userLibrary->size(), 3u);
}

// A settings suite whose writes can be made to fail, as a full disk or a read-only file would.
class RefusingDefaults final : public fnd::Defaults {
 public:
  std::optional<fnd::DefaultsValue> value(std::string_view key) const override { return inner.value(key); }
  bool update(const std::function<void(fnd::DefaultsMap&)>& change) override { return !refuse && inner.update(change); }
  fnd::MemoryDefaults inner;
  bool refuse = false;
};

// Outside a host a save stores the library; when the store refuses it (larger than the reader takes
// back, or the settings cannot be written) the player is told, and nothing claims otherwise: the
// library, the current rig and the shelf stay as they were. Then a save that fits works again.
TEST_F(Presets, ASaveThatCannotBeStoredSaysSo) {
  const fs::path docs = makeCloud();
  // One saved rig whose long name brings the stored library just under the reader's limit.
  Rig big = rigWith("BIG", {});
  const std::size_t overhead = Rig::encodeArray({big})->size() - big.name.size();
  big.name = std::string(Rig::maxJSONBytes - overhead - 64, 'B');
  ASSERT_LE(Rig::encodeArray({big})->size(), Rig::maxJSONBytes);

  for (const bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk ? "the settings cannot be written" : "the library grows over the limit");
    RefusingDefaults suite;
    RigStore refusing{&suite, standard, center, log};
    unit = std::make_shared<K72AudioUnit>(k72test::kEffect, 0, unitServices());
    backend = std::make_shared<AURigBackend>(unit);
    controller = RigController::make(backend, false, rigWith("CURRENT", {PedalKind::delay}),
                                     RigController::Services{&main, &main, &standard, &refusing, output, &log});
    RigController& c = *controller;
    const std::vector<Rig> before = fullDisk ? std::vector<Rig>{rigWith("MINE", {})} : std::vector<Rig>{big};
    ASSERT_TRUE(c.setUserLibrary(before));
    suite.refuse = fullDisk;
    const int logged = log.count("K72EVT the rig library could not be stored");

    c.savePreset("new one");
    EXPECT_EQ(toast(), "COULD NOT SAVE THAT RIG");
    EXPECT_EQ(c.userLibrary.get(), before);
    EXPECT_EQ(refusing.loadLibrary(), before);
    EXPECT_EQ(c.rig->name, "CURRENT");
    EXPECT_EQ(unit->rig().name, "CURRENT");
    EXPECT_EQ(log.count("K72EVT the rig library could not be stored"), logged + 1);
    main.runReady();  // nothing was filed, so no shelf answer covers the failure
    EXPECT_EQ(toast(), "COULD NOT SAVE THAT RIG");
    EXPECT_FALSE(fs::exists(docs / "K-72" / "RIGS" / "K-72 NEW ONE RIG.rig.json"));

    if (fullDisk) {
      EXPECT_FALSE(c.setUserLibrary({}));  // a deletion that cannot be stored leaves the row in the list
      EXPECT_EQ(c.userLibrary.get(), before);
      // Rigs from the shelf that cannot be stored are not announced as taken.
      write(docs / "K-72" / "RIGS" / "shelf.rig.json", *rigWith("FROM SHELF", {}).encode());
      c.startLibraryImport();
      main.runReady();
      EXPECT_EQ(toast(), "COULD NOT SAVE THAT RIG");
      EXPECT_EQ(c.userLibrary.get(), before);
      // An edit whose save the store refuses is logged, not dropped in silence.
      const int rigLogged = log.count("K72EVT the current rig could not be stored");
      c.setKnob(PedalKind::delay, 0, 0.3);
      main.advance(5);
      EXPECT_EQ(log.count("K72EVT the current rig could not be stored"), rigLogged + 1);
    }
    // Once there is room again, the same save works.
    suite.refuse = false;
    ASSERT_TRUE(c.setUserLibrary({}));
    c.savePreset("new one");
    EXPECT_EQ(toast(), "FILING…");
    EXPECT_EQ(namesOf(refusing.loadLibrary()), std::vector<std::string>{"NEW ONE"});
    main.runReady();
    EXPECT_EQ(toast(), "ON THE LIBRARY — FIND IT IN P-3");
    fs::remove_all(docs / "K-72");
    controller.reset();
    backend.reset();
    unit.reset();
  }
}

TEST_F(Presets, FilingAnswersForEachOutcome) {
  RigController& c = make();
  const Rig r = rigWith("SAME", {PedalKind::comp});

  c.fileRig(r);  // no cloud container
  main.runReady();
  EXPECT_EQ(toast(), "ICLOUD IS OUT OF REACH");

  // A shared cloud folder of the user's own is used; one everyone may write is out of reach.
  const fs::path docs = makeCloud();
  ::chmod(docs.parent_path().c_str(), 0777);
  c.fileRig(r);
  main.runReady();
  EXPECT_EQ(toast(), "ICLOUD IS OUT OF REACH");
  EXPECT_EQ(log.count("K72EVT folder refused: " + docs.parent_path().string() + " (writable by everyone)"), 1);
  ::chmod(docs.parent_path().c_str(), 0770);
  c.fileRig(r);
  main.runReady();
  EXPECT_EQ(toast(), "ON THE LIBRARY — FIND IT IN P-3");
  c.fileRig(r);
  main.runReady();
  EXPECT_EQ(toast(), "ALREADY ON THE SHELF");
  Rig later = r;
  later.ts = 5.0;
  c.fileRig(later);
  main.runReady();
  EXPECT_EQ(toast(), "ON THE LIBRARY — FIND IT IN P-3");

  Rig broken = r;
  broken.amp.master = std::numeric_limits<double>::quiet_NaN();
  c.fileRig(broken);
  EXPECT_EQ(toast(), "COULD NOT READ THAT RIG");
  EXPECT_EQ(main.runReady(), 0u);

  // A RIGS that is a file cannot take rigs.
  fs::remove_all(docs / "K-72");
  write(docs / "K-72", "not a folder");
  c.fileRig(r);
  main.runReady();
  EXPECT_EQ(toast(), "COULD NOT FILE IT");

  // The filing still happens for a controller that is gone, which the pending work does not keep.
  fs::remove(docs / "K-72");
  c.fileRig(rigWith("ORPHAN", {}));
  std::weak_ptr<RigController> gone = controller;
  controller.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(main.runReady(), 2u);  // the filing, then its answer, which finds no one
  EXPECT_TRUE(fs::exists(docs / "K-72" / "RIGS" / "K-72 ORPHAN RIG.rig.json"));
}

TEST_F(Presets, ShareFileNamesStayInsideTheirFolder) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {
      {"deluxe crunch", "K-72 DELUXE CRUNCH RIG.rig.json"},
      {"AC/DC", "K-72 AC-DC RIG.rig.json"},
      {"back\\slash", "K-72 BACK-SLASH RIG.rig.json"},
      {"../../etc", "K-72 ..-..-ETC RIG.rig.json"},
      {"two\nlines\x7f", "K-72 TWO LINES  RIG.rig.json"},
      {"straße", "K-72 STRASSE RIG.rig.json"},
      {"", "K-72  RIG.rig.json"},
  };
  for (const Case& k : cases) EXPECT_EQ(RigController::shareFileName(k.name), k.file) << k.name;

  VantorLibrary::setAppName("..odd/app");
  EXPECT_EQ(RigController::shareFileName("x"), "--odd-app X RIG.rig.json");
  VantorLibrary::setAppName("");

  const fs::path docs = makeCloud();
  RigController& c = make();
  c.fileRig(rigWith("AC/DC", {}));
  main.runReady();
  EXPECT_EQ(toast(), "ON THE LIBRARY — FIND IT IN P-3");
  EXPECT_TRUE(fs::exists(docs / "K-72" / "RIGS" / "K-72 AC-DC RIG.rig.json"));
}

TEST_F(Presets, NamesThatCleanToOneFileEachKeepTheirOwnFile) {
  const fs::path rigs = makeCloud() / "K-72" / "RIGS";
  const std::vector<std::vector<std::string>> groups = {
      {"AC/DC", "AC-DC", "AC\\DC"},
      {"A\tB", "A B"},
      {"Deluxe", "DELUXE"},
  };
  for (const auto& names : groups) {
    fs::remove_all(rigs);
    RigController& c = make();
    for (const std::string& name : names) {
      c.fileRig(rigWith(name, {PedalKind::comp}));
      main.runReady();
      EXPECT_EQ(toast(), "ON THE LIBRARY — FIND IT IN P-3") << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(rigs), {}), std::ptrdiff_t(names.size())) << names[0];
    // Each rig refiles into its own file: unchanged it is already there, changed it replaces only that file.
    for (const std::string& name : names) {
      c.fileRig(rigWith(name, {PedalKind::comp}));
      main.runReady();
      EXPECT_EQ(toast(), "ALREADY ON THE SHELF") << name;
    }
    c.fileRig(rigWith(names[0], {PedalKind::fuzz}));
    main.runReady();
    EXPECT_EQ(toast(), "ON THE LIBRARY — FIND IT IN P-3");
    EXPECT_EQ(std::distance(fs::directory_iterator(rigs), {}), std::ptrdiff_t(names.size()));

    // After a reload every one of them comes back.
    RigController& reloaded = make();
    reloaded.startLibraryImport();
    main.runReady();
    std::vector<std::string> found = namesOf(reloaded.userLibrary.get()), expected = names;
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(kindsOf(reloaded.userLibrary.get()[0]).size(), 1u);
  }
  EXPECT_EQ(RigController::shareFileName("AC/DC", 2), "K-72 AC-DC RIG 2.rig.json");
}

TEST_F(Presets, OverLongNamesAreFiledUnderAShortenedName) {
  const fs::path rigs = makeCloud() / "K-72" / "RIGS";
  const std::string accented = [] {
    std::string s;
    for (int i = 0; i < 150; ++i) s += "\xc3\xa9";  // é: 300 bytes
    return s;
  }();
  for (const std::string& name : {std::string(300, 'X'), accented}) {
    fs::remove_all(rigs);
    RigController& c = make();
    c.savePreset(name);
    main.runReady();
    EXPECT_EQ(toast(), "ON THE LIBRARY — FIND IT IN P-3");
    ASSERT_EQ(std::distance(fs::directory_iterator(rigs), {}), 1);
    const std::string file = fs::directory_iterator(rigs)->path().filename().string();
    EXPECT_LE(file.size(), 255u);
    EXPECT_TRUE(file.ends_with(" RIG.rig.json")) << file;
    EXPECT_EQ(fnd::decodeUtf8(file).find(U'\uFFFD'), std::u32string::npos) << file;  // no "É" cut in half

    RigController& reloaded = make();
    reloaded.startLibraryImport();
    main.runReady();
    ASSERT_EQ(reloaded.userLibrary->size(), 1u);
    EXPECT_EQ(reloaded.userLibrary->front().name, fnd::uppercased(name));  // the name itself is whole
  }
}

TEST_F(Presets, APresetSavedInAHostComesBackAfterAReload) {
  // No folder configured: the cloud is the default one under the user's data folder.
  ::unsetenv("K72_HOME");
  const std::string savedData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

  RigController& c = make(k72test::kEffect, rigWith("R", {PedalKind::fuzz}));
  c.savePreset("live one");
  main.runReady();
  EXPECT_EQ(toast(), "ON THE LIBRARY — FIND IT IN P-3");
  EXPECT_TRUE(
      fs::exists(home / "data" / "k72" / "cloud" / "Documents" / "K-72" / "RIGS" / "K-72 LIVE ONE RIG.rig.json"));

  RigController& reloaded = make();
  EXPECT_TRUE(reloaded.userLibrary->empty());  // inside a host the store keeps no library
  reloaded.startLibraryImport();
  main.runReady();
  EXPECT_EQ(namesOf(reloaded.userLibrary.get()), std::vector<std::string>{"LIVE ONE"});
  EXPECT_EQ(toast(), "1 FROM THE LIBRARY");

  ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

TEST_F(Presets, ImportReadsRigsAndChainsInOrderAndMergesNewNames) {
  const fs::path docs = makeCloud();
  const fs::path rigs = docs / "K-72" / "RIGS", chains = docs / "VANTOR" / "SOUNDS" / "CHAINS";
  auto rigJSON = [](const std::string& name, double master) {
    Rig r = rigWith(name, {PedalKind::fuzz});
    r.amp.master = master;
    return *r.encode();
  };
  write(rigs / "a.rig.json", rigJSON("ALPHA", 0.1));
  write(rigs / "B.RIG.JSON", rigJSON("ALPHA", 0.2));  // upper case sorts first: this one wins
  write(rigs / "notes.txt", rigJSON("TEXT", 0.3));
  write(rigs / "mine.rig.json", rigJSON("MINE", 0.3));
  write(rigs / "factory.rig.json", rigJSON(Rig::factory().front().name, 0.3));
  write(rigs / "garbage.rig.json", "{{{");
  write(rigs / "big.rig.json", "{\"name\":\"BIG\",\"pad\":\"" + std::string(Rig::maxJSONBytes, 'x') + "\"}");
  write(chains / ".x.rig.json", rigJSON("HIDDEN", 0.4));
  write(chains / "z.rig.json", "{\"name\":\"PARTIAL\",\"chain\":[{\"kind\":99}]}");  // read leniently
  // JSON objects that are no rig, or a rig without a name, are not rigs to import.
  write(chains / "empty.rig.json", "{}");
  write(chains / "other.rig.json", "{\"title\":\"A SONG\",\"bpm\":120}");
  write(chains / "nameless.rig.json", "{\"name\":\"\",\"chain\":[]}");

  RigController& c = make();
  c.setUserLibrary({rigWith("MINE", {})});
  c.startLibraryImport();
  main.runReady();
  ASSERT_EQ(namesOf(c.userLibrary.get()), (std::vector<std::string>{"MINE", "ALPHA", "PARTIAL"}));
  EXPECT_EQ(c.userLibrary.get()[1].amp.master, 0.2);
  EXPECT_TRUE(c.userLibrary.get()[2].chain.empty());  // the unknown pedal is dropped
  EXPECT_EQ(toast(), "2 FROM THE LIBRARY");
  EXPECT_FALSE(fs::exists(rigs / "K-72 MINE RIG.rig.json"));  // nothing is written

  // A second import finds nothing new and stays quiet.
  c.showToast("QUIET");
  c.startLibraryImport();
  main.runReady();
  EXPECT_EQ(toast(), "QUIET");
  EXPECT_EQ(c.userLibrary->size(), 3u);
}

// A shelf of many rigs joins the library in one change, stored once, rather than one rewrite of the
// growing library per rig.
TEST_F(Presets, ImportOfManyRigsSetsTheLibraryOnce) {
  const fs::path rigs = makeCloud() / "K-72" / "RIGS";
  constexpr int count = 60;
  for (int i = 0; i < count; ++i) {
    const std::string name = "SHELF " + std::to_string(100 + i);
    write(rigs / (name + ".rig.json"), *rigWith(name, {PedalKind::drive}).encode());
  }
  RigController& c = make(k72test::kEffect, std::nullopt, false);
  c.setUserLibrary({rigWith("MINE", {})});
  int changes = 0;
  const auto subscription = c.observeWillChange([&] { ++changes; });
  c.startLibraryImport();
  main.runReady();
  EXPECT_EQ(changes, 2);  // the library, then the toast
  EXPECT_EQ(toast(), std::to_string(count) + " FROM THE LIBRARY");
  ASSERT_EQ(c.userLibrary->size(), std::size_t(count) + 1);
  EXPECT_EQ(c.userLibrary->front().name, "MINE");
  EXPECT_EQ(c.userLibrary->back().name, "SHELF " + std::to_string(100 + count - 1));
  EXPECT_EQ(store.loadLibrary().size(), std::size_t(count) + 1);  // outside a host the store keeps it
}

TEST_F(Presets, ImportWithoutTheCloudDoesNothing) {
  RigController& c = make();
  c.startLibraryImport();
  main.runReady();
  EXPECT_TRUE(c.userLibrary->empty());
  EXPECT_FALSE(toast());
  EXPECT_FALSE(fs::exists(home / "Cloud"));

  // Rigs found for a controller that is gone are dropped: nothing reaches the store.
  const fs::path docs = makeCloud();
  write(docs / "K-72" / "RIGS" / "a.rig.json", *rigWith("LATE", {}).encode());
  c.startLibraryImport();
  std::weak_ptr<RigController> gone = controller;
  controller.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(main.runReady(), 2u);  // the import, then its merge
  EXPECT_TRUE(store.loadLibrary().empty());
}

}  // namespace

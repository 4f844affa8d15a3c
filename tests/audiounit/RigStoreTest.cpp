// The rig store (keys, lenient loading, renaming, migration, revisions, notification) and the rig
// mirror (only rigs stored after its start, polling, notification, lifetime).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "src/audiounit/RigMirror.h"
#include "src/audiounit/RigStore.h"

namespace {

namespace fs = std::filesystem;
using k72::Rig;
using k72::RigStore;

fnd::Data bytes(const std::string& s) { return fnd::Data(s.begin(), s.end()); }

Rig named(std::string name, double volume = 0.45) {
  Rig r;
  r.name = std::move(name);
  r.amp.volume = volume;
  return r;
}

struct Services {
  fnd::MemoryDefaults group;
  fnd::MemoryDefaults standard;
  std::shared_ptr<fnd::LocalNotificationCenter> center = std::make_shared<fnd::LocalNotificationCenter>();
  fnd::MemoryLog log;
  int posts = 0;
  fnd::ObserverToken counting = center->observe(k72::kRigChangedNotification, [this] { ++posts; });

  std::unique_ptr<RigStore> store(bool withGroup = true) {
    return std::make_unique<RigStore>(withGroup ? &group : nullptr, standard, center, log);
  }
};

TEST(RigStore, OldNameIsRenamedOnLoadOtherNamesKept) {
  struct Case {
    const char* stored;
    const char* loaded;
  };
  const Case cases[] = {
      {"BLACKFACE CLEAN", "DELUXE CLEAN"},
      {"blackface clean", "blackface clean"},
      {"BLACKFACE CLEAN ", "BLACKFACE CLEAN "},
      {"DELUXE CLEAN", "DELUXE CLEAN"},
      {"MY RIG", "MY RIG"},
  };
  for (const auto& c : cases) {
    Services s;
    auto store = s.store();
    ASSERT_TRUE(store->saveCurrent(named(c.stored)));
    ASSERT_TRUE(store->saveLibrary({named("FIRST"), named(c.stored)}));
    EXPECT_EQ(store->loadCurrent().name, c.loaded);
    const auto lib = store->loadLibrary();
    ASSERT_EQ(lib.size(), 2u);
    EXPECT_EQ(lib[0].name, "FIRST");
    EXPECT_EQ(lib[1].name, c.loaded);
  }
}

TEST(RigStore, MissingOrUnreadableDataReadsAsDefaults) {
  Services s;
  auto store = s.store();
  EXPECT_EQ(store->loadCurrent(), Rig());
  EXPECT_TRUE(store->loadLibrary().empty());
  EXPECT_EQ(store->revision(), 0);

  s.group.setData(RigStore::currentKey, bytes("not json at all"));
  s.group.setData(RigStore::libKey, bytes("{\"an\": \"object\"}"));
  EXPECT_EQ(store->loadCurrent(), Rig());
  EXPECT_TRUE(store->loadLibrary().empty());

  // Lenient and normalised: a partial rig keeps what it has, a doubled pedal is dropped.
  s.group.setData(RigStore::currentKey, bytes(R"({"name":"PART","chain":[{"kind":1,"enabled":true,"knobs":[0.9]},)"
                                              R"({"kind":1,"enabled":false,"knobs":[0.1]}]})"));
  const Rig partial = store->loadCurrent();
  EXPECT_EQ(partial.name, "PART");
  ASSERT_EQ(partial.chain.size(), 1u);
  EXPECT_TRUE(partial.chain[0].enabled);
  EXPECT_EQ(partial.amp, Rig().amp);
}

TEST(RigStore, SavingBumpsTheRevisionAndNotifies) {
  Services s;
  auto store = s.store();
  ASSERT_TRUE(store->saveCurrent(named("ONE", 0.8)));
  EXPECT_EQ(store->revision(), 1);
  EXPECT_EQ(s.posts, 1);
  ASSERT_TRUE(store->saveCurrent(named("TWO")));
  EXPECT_EQ(s.group.getInt(RigStore::revKey), 2);
  EXPECT_EQ(s.posts, 2);
  EXPECT_EQ(store->loadCurrent().name, "TWO");

  // The library saves quietly.
  ASSERT_TRUE(store->saveLibrary({named("A"), named("B")}));
  EXPECT_EQ(store->revision(), 2);
  EXPECT_EQ(s.posts, 2);

  // The counter wraps instead of overflowing.
  s.group.setInt(RigStore::revKey, INT64_MAX);
  ASSERT_TRUE(store->saveCurrent(named("WRAP")));
  EXPECT_EQ(store->revision(), INT64_MIN);
}

TEST(RigStore, RigThatCannotBeEncodedStoresNothing) {
  Services s;
  auto store = s.store();
  ASSERT_TRUE(store->saveCurrent(named("KEEP")));
  ASSERT_TRUE(store->saveLibrary({named("LIB")}));
  Rig bad = named("BAD");
  bad.amp.treble = NAN;
  EXPECT_FALSE(store->saveCurrent(bad));
  EXPECT_FALSE(store->saveLibrary({named("OK"), bad}));
  EXPECT_EQ(store->loadCurrent().name, "KEEP");
  EXPECT_EQ(store->loadLibrary().at(0).name, "LIB");
  EXPECT_EQ(store->revision(), 1);
  EXPECT_EQ(s.posts, 1);
}

// What the reader would refuse as too large is never stored: it would read back as no library (or
// the default rig), and the next save would replace everything that was there.
TEST(RigStore, DocumentsTooLargeToReadBackAreNotStored) {
  Services s;
  auto store = s.store();
  const std::vector<Rig> kept = {named("ONE"), named("TWO")};
  ASSERT_TRUE(store->saveLibrary(kept));
  ASSERT_TRUE(store->saveCurrent(named("NOW")));

  // Rigs of one encoded size: the first count whose list passes the limit.
  const std::size_t each = named("RIG 00000").encode()->size() + 1;
  std::vector<Rig> many;
  for (std::size_t i = 0; i < Rig::maxJSONBytes / each + 1; ++i) {
    const std::string number = std::to_string(10000 + i);
    many.push_back(named("RIG " + number));
  }
  ASSERT_GT(Rig::encodeArray(many)->size(), Rig::maxJSONBytes);
  ASSERT_LE(Rig::encodeArray(std::vector<Rig>(many.begin(), many.end() - 1))->size(), Rig::maxJSONBytes);
  EXPECT_FALSE(store->saveLibrary(many));
  EXPECT_EQ(store->loadLibrary(), kept);
  many.pop_back();  // one rig fewer fits
  EXPECT_TRUE(store->saveLibrary(many));
  EXPECT_EQ(store->loadLibrary(), many);

  Rig huge = named("HUGE");
  huge.chain.front().knobs.assign(Rig::maxJSONBytes / 2, 0.5);
  const int posts = s.posts;
  EXPECT_FALSE(store->saveCurrent(huge));
  EXPECT_EQ(store->loadCurrent().name, "NOW");
  EXPECT_EQ(s.posts, posts);
}

// A library that loads as none because it does not read back is not lost to the next save: it is
// kept aside as stored, and a readable one is simply replaced.
TEST(RigStore, ALibraryThatDoesNotReadBackIsKeptAsideBeforeASaveReplacesIt) {
  const std::string oversized = "[" + std::string(Rig::maxJSONBytes, ' ') + "]";
  const std::vector<std::pair<const char*, fnd::DefaultsValue>> unreadable = {
      {"damaged", bytes("[{\"name\": \"ONE\", ")},
      {"past the reader's limit", bytes(oversized)},
      {"of another type", fnd::DefaultsValue(std::string("[]"))},
  };
  for (const auto& [what, stored] : unreadable) {
    Services s;
    auto store = s.store();
    s.group.set(RigStore::libKey, stored);
    ASSERT_TRUE(store->loadLibrary().empty()) << what;
    ASSERT_TRUE(store->saveLibrary({named("NEW")})) << what;
    EXPECT_EQ(store->loadLibrary(), std::vector<Rig>{named("NEW")}) << what;
    EXPECT_EQ(s.group.value(RigStore::unreadableLibKey), std::optional<fnd::DefaultsValue>(stored)) << what;
  }
  Services s;
  auto store = s.store();
  ASSERT_TRUE(store->saveLibrary({named("ONE")}));
  ASSERT_TRUE(store->saveLibrary({named("TWO")}));
  EXPECT_FALSE(s.group.contains(RigStore::unreadableLibKey));
}

TEST(RigStore, MigratesFromTheStandardSuiteOnce) {
  Services s;
  const auto current = bytes(*named("OLD").encode());
  const auto lib = bytes(*Rig::encodeArray({named("L1")}));
  s.standard.setData(RigStore::currentKey, current);
  s.standard.setData(RigStore::libKey, lib);

  auto store = s.store();
  EXPECT_EQ(s.group.getData(RigStore::currentKey), current);
  EXPECT_EQ(s.group.getData(RigStore::libKey), lib);
  EXPECT_EQ(s.standard.getData(RigStore::currentKey), current);  // nothing removed
  EXPECT_EQ(s.standard.getData(RigStore::libKey), lib);
  EXPECT_FALSE(s.group.contains(RigStore::revKey));
  EXPECT_EQ(s.posts, 0);
  EXPECT_EQ(s.log.count(RigStore::migrationLogLine), 1);
  EXPECT_EQ(store->loadCurrent().name, "OLD");

  auto again = s.store();  // the group now holds a rig: no second copy, no second line
  EXPECT_EQ(s.log.lines().size(), 1u);
}

TEST(RigStore, MigrationThatCannotBeWrittenIsNotLogged) {
  Services s;
  s.standard.setData(RigStore::currentKey, bytes(*named("OLD").encode()));
  char pattern[] = "/tmp/k72store-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const fs::path root = pattern;
  std::ofstream(root / "blocker") << "a file where the suite's folder should be";
  fnd::FileDefaults unwritable(root / "blocker" / "group.json");

  RigStore store(&unwritable, s.standard, s.center, s.log);
  EXPECT_FALSE(unwritable.contains(RigStore::currentKey));
  EXPECT_TRUE(s.log.lines().empty());
  EXPECT_EQ(store.loadCurrent().name, "INIT RIG");
  fs::remove_all(root);
}

TEST(RigStore, NoMigrationWhenTheGroupAlreadyHasARig) {
  Services s;
  s.group.setData(RigStore::currentKey, bytes(*named("GROUP").encode()));
  s.standard.setData(RigStore::currentKey, bytes(*named("STANDARD").encode()));
  s.standard.setData(RigStore::libKey, bytes(*Rig::encodeArray({named("L1")})));
  auto store = s.store();
  EXPECT_FALSE(s.group.contains(RigStore::libKey));
  EXPECT_EQ(store->loadCurrent().name, "GROUP");
  EXPECT_TRUE(s.log.lines().empty());
}

TEST(RigStore, WithoutAGroupSuiteTheStandardSuiteIsUsed) {
  Services s;
  s.standard.setData(RigStore::currentKey, bytes(*named("STANDARD").encode()));
  auto store = s.store(false);
  EXPECT_EQ(&store->defaults(), &s.standard);
  EXPECT_EQ(store->loadCurrent().name, "STANDARD");
  EXPECT_TRUE(s.log.lines().empty());
  ASSERT_TRUE(store->saveCurrent(named("NEW")));
  EXPECT_EQ(s.standard.getInt(RigStore::revKey), 1);
}

// ---- the mirror

// A mirror on a manual queue that records the names of the rigs it hands over.
struct MirrorFixture : ::testing::Test {
  Services s;
  std::unique_ptr<RigStore> store = s.store();
  fnd::ManualExecutor queue;
  std::vector<std::string> applied;
  k72::RigMirror::Apply apply = [this](const Rig& r) { applied.push_back(r.name); };

  // Another process stores a rig without our notification reaching us.
  void storeElsewhere(const std::string& name, std::int64_t rev) {
    s.group.setData(RigStore::currentKey, bytes(*named(name).encode()));
    s.group.setInt(RigStore::revKey, rev);
  }
};

TEST_F(MirrorFixture, TheRigStoredBeforeTheStartIsNotAppliedLaterOnesAre) {
  ASSERT_TRUE(store->saveCurrent(named("STORED")));
  s.group.setInt(RigStore::revKey, 7);
  k72::RigMirror mirror(apply, *store, queue);
  queue.advance(5.0);
  EXPECT_TRUE(applied.empty());  // revision 7 was seen at the start

  // The next poll after another process stored a rig picks it up, once.
  storeElsewhere("OTHER", 8);
  queue.advance(0.99);
  EXPECT_TRUE(applied.empty());
  queue.advance(0.01);
  EXPECT_EQ(applied, std::vector<std::string>{"OTHER"});
  queue.advance(5.0);
  EXPECT_EQ(applied.size(), 1u);
}

TEST_F(MirrorFixture, AnEmptyStoreIsNotMirroredUntilARigIsStored) {
  k72::RigMirror mirror(apply, *store, queue);
  queue.advance(3.0);
  s.center->post(k72::kRigChangedNotification);
  queue.runReady();
  EXPECT_TRUE(applied.empty());  // nothing stored: the unit's rig stays

  storeElsewhere("FIRST", 1);
  queue.advance(1.0);
  EXPECT_EQ(applied, std::vector<std::string>{"FIRST"});
}

TEST_F(MirrorFixture, NotificationsApplyRigsStoredSinceTheStart) {
  ASSERT_TRUE(store->saveCurrent(named("BEFORE")));
  k72::RigMirror mirror(apply, *store, queue);
  // A late notification of the save before the start changes nothing.
  s.center->post(k72::kRigChangedNotification);
  queue.runReady();
  EXPECT_TRUE(applied.empty());

  // A save in this process notifies its own mirror; the poll then sees the revision it has.
  ASSERT_TRUE(store->saveCurrent(named("SAVED")));
  queue.runReady();
  EXPECT_EQ(applied, std::vector<std::string>{"SAVED"});
  queue.advance(3.0);
  EXPECT_EQ(applied.size(), 1u);

  // Once a rig was stored since the start, a notification reloads even with an unchanged revision.
  s.center->post(k72::kRigChangedNotification);
  queue.runReady();
  EXPECT_EQ(applied, (std::vector<std::string>{"SAVED", "SAVED"}));
}

TEST_F(MirrorFixture, NothingIsAppliedAfterTheMirrorIsDestroyed) {
  auto mirror = std::make_unique<k72::RigMirror>(apply, *store, queue);
  ASSERT_TRUE(store->saveCurrent(named("QUEUED")));  // its reload is queued, not yet run
  mirror.reset();
  ASSERT_TRUE(store->saveCurrent(named("LATER")));
  queue.advance(10.0);
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(queue.pending(), 0u);
}

// The real services together: a file suite, the system-wide notification center and the mirror's
// own serial queue.
TEST(RigMirrorLive, SaveReachesARunningMirrorThroughTheNotification) {
  std::string pattern = (fs::temp_directory_path() / "k72mirror-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(pattern.data()));
  const fs::path root = pattern;
  {
    fnd::FileDefaults group(root / "group.json");
    fnd::FileDefaults standard(root / "standard.json");
    auto center = fnd::FileNotificationCenter::make((root / "notify").string());
    ASSERT_TRUE(center->working());
    fnd::MemoryLog log;
    RigStore store(&group, standard, center, log);
    std::atomic<double> volume{0.0};
    k72::RigMirror mirror([&](const Rig& r) { volume = r.amp.volume; }, store);

    // A second store on the same files, as another app of the group would have.
    fnd::FileDefaults otherGroup(root / "group.json");
    RigStore other(&otherGroup, standard, center, log);
    ASSERT_TRUE(other.saveCurrent(named("FROM ELSEWHERE", 0.123)));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (volume.load() == 0.0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_DOUBLE_EQ(volume.load(), 0.123);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace

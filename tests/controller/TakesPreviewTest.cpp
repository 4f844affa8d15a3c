// Printing takes from the tape, the takes list, sending, erasing and previewing takes.
#include "tests/controller/ControllerFixture.h"

#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>

#include <sys/stat.h>

#include "platform/media/SoundFile.h"
#include "src/tape/RecordingName.h"
#include "src/tape/SessionSpool.h"

namespace {

using namespace k72;
using k72test::ControllerFixture;
using k72test::rigWith;

class Takes : public ControllerFixture {
 protected:
  // Fills the backend's tape with `seconds` of a test pattern and puts it into review.
  void fillTape(double seconds) {
    TapeCore& tape = backend->idleTape();
    tape.cap = std::int64_t(seconds * 48000);
    tape.buf = std::make_unique<std::int16_t[]>(std::size_t(tape.cap) * 2);
    for (std::int64_t f = 0; f < tape.cap; ++f) {
      tape.buf[std::size_t(2 * f)] = std::int16_t(f % 20000);
      tape.buf[std::size_t(2 * f + 1)] = std::int16_t(-(f % 15000));
    }
    tape.total = tape.cap;
    tape.reviewing = true;
  }
  void recordToasts(RigController& c) {
    c.toast.onDidSet([this, &c](const std::optional<std::string>&) {
      if (c.toast.get()) toasts.push_back(*c.toast.get());
    });
  }
  fs::path makeTake(const std::string& name, bool audio = true) {
    const fs::path folder = takes() / name;
    fs::create_directories(folder);
    if (audio)
      media::writeWav16(folder / "audio.wav", {std::vector<float>(24000, 0.1f), std::vector<float>(24000)}, 48000);
    write(folder / "rig.rig.json", *Rig().encode());
    return folder;
  }
  VantorTake takeAt(const fs::path& folder) { return VantorTake::load(folder).value(); }

  std::vector<std::string> toasts;
};

std::string stamp(std::chrono::system_clock::time_point date) {
  const std::time_t t = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%y%m%d-%H%M%S", &local);
  return text;
}

TEST_F(Takes, InTheUnitTheTapeIsEmpty) {
  RigController& c = make();
  for (auto [from, to] : {std::pair{10.0, 0.0}, {240.0, 0.0}, {0.0, 0.0}, {-1.0, std::nan("")}}) {
    const auto print = c.printTake(from, to);
    EXPECT_EQ(print.message, "NOTHING ON TAPE THERE");
    EXPECT_TRUE(print.failed);
  }
  EXPECT_FALSE(fs::exists(takes()));
}

TEST_F(Takes, PrintsWriteAStereoWavAndTheRigIntoFreeFolders) {
  const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1704463389));
  main.manualClock().setDate(date);
  RigController& c = make(k72test::kEffect, rigWith("DELUXE CLEAN", {PedalKind::drive}));
  recordToasts(c);
  fillTape(2.0);

  const auto first = c.printTake(1.0, 0.0);
  const auto second = c.printTake(2.0, 0.5);
  EXPECT_EQ(first.message, "TAKE DOWN — WAV + RIG IN THE FOLDER");
  EXPECT_FALSE(first.failed);
  EXPECT_EQ(second.message, "TAKE DOWN — WAV + RIG IN THE FOLDER");

  const std::string base = "K-72 DELUXE CLEAN " + stamp(date);
  const fs::path a = takes() / base, b = takes() / (base + " 2");
  ASSERT_TRUE(fs::is_directory(a));
  ASSERT_TRUE(fs::is_directory(b));
  EXPECT_EQ(Rig::decode(read(a / "rig.rig.json")), c.rig.get());

  const auto info = media::soundInfo(a / "audio.wav");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->channels, 2);
  EXPECT_EQ(info->sampleRate, 48000.0);
  EXPECT_EQ(info->frames, 48000);
  const auto sound = media::readSound(a / "audio.wav");
  ASSERT_TRUE(sound);
  // The newest second of the tape: frame 48000 + i of the pattern.
  for (std::int64_t i : {0, 1, 12345, 47999}) {
    EXPECT_NEAR(sound->samples[std::size_t(2 * i)], float((48000 + i) % 20000) / 32767.0f, 1e-4f) << i;
    EXPECT_NEAR(sound->samples[std::size_t(2 * i + 1)], -float((48000 + i) % 15000) / 32767.0f, 1e-4f) << i;
  }
  std::int16_t header[2] = {};
  std::ifstream(a / "audio.wav", std::ios::binary).seekg(34).read(reinterpret_cast<char*>(header), 2);
  EXPECT_EQ(header[0], 16);  // bits per sample

  ASSERT_EQ(c.takes->size(), 2u);
  EXPECT_DOUBLE_EQ(c.takes.get()[0].duration + c.takes.get()[1].duration, 2.5);

  // Each print sends its take to the shelf once; this app has no name there.
  drainUntil([&] { return toasts.size() >= 2; });
  fnd::mainQueue().waitAndDrain(0.2);
  EXPECT_EQ(toasts,
            (std::vector<std::string>{"THIS APP HAS NO NAME ON THE SHELF", "THIS APP HAS NO NAME ON THE SHELF"}));
}

TEST_F(Takes, APrintReachesTheShelfOnce) {
  const fs::path docs = makeCloud();
  VantorLibrary::setAppName("K-72");
  RigController& c = make(k72test::kEffect, rigWith("SHELF", {}));
  recordToasts(c);
  fillTape(1.0);
  ASSERT_FALSE(c.printTake(0.5, 0.0).failed);
  drainUntil([&] { return !toasts.empty(); });
  fnd::mainQueue().waitAndDrain(0.3);
  EXPECT_EQ(toasts, std::vector<std::string>{"ON THE LIBRARY — FIND IT IN P-3"});
  EXPECT_EQ(std::distance(fs::directory_iterator(docs / "VANTOR" / "SOUNDS" / "K-72" / "TAKES"), {}), 1);
}

TEST_F(Takes, FailedPrintsLeaveNothingAndAreErrors) {
  RigController& c = make(k72test::kEffect, rigWith("BROKEN", {}));
  recordToasts(c);
  fillTape(1.0);

  backend->idleTape().sampleRate = 1e7;  // more than a WAV file can hold
  fillTape(12.5);                        // 600000 frames: more than 50 ms at that rate
  auto print = c.printTake(1.0, 0.0);
  EXPECT_EQ(print.message, "TAPE PRINT FAILED");
  EXPECT_TRUE(print.failed);
  EXPECT_TRUE(fs::is_empty(takes()));
  backend->idleTape().sampleRate = 48000.0;
  fillTape(1.0);

  // Takes that is a file: nothing can be made.
  fs::remove_all(takes());
  write(takes(), "file");
  print = c.printTake(0.5, 0.0);
  EXPECT_EQ(print.message, "TAPE PRINT FAILED");
  EXPECT_TRUE(print.failed);
  fs::remove(takes());

  // A base name too long for a folder fails at once rather than searching on for a free name.
  fs::create_directories(takes());
  EXPECT_EQ(RigController::nextTakeFolder(std::string(300, 'A')), std::nullopt);
  EXPECT_TRUE(fs::is_empty(takes()));

  // A rig that cannot be written leaves the WAV alone.
  Rig r = c.rig.get();
  r.amp.bass = std::numeric_limits<double>::infinity();
  c.rig = r;
  print = c.printTake(0.5, 0.0);
  EXPECT_EQ(print.message, "TAKE DOWN — WAV ONLY, THE RIG DIDN'T WRITE");
  EXPECT_FALSE(print.failed);
  ASSERT_EQ(c.takes->size(), 1u);
  EXPECT_TRUE(c.takes.get()[0].take.audio);
  EXPECT_FALSE(fs::exists(c.takes.get()[0].take.url / "rig.rig.json"));

  // No shelf answer for the failed prints.
  drainUntil([&] { return !toasts.empty(); });
  fnd::mainQueue().waitAndDrain(0.2);
  EXPECT_EQ(toasts, std::vector<std::string>{"THIS APP HAS NO NAME ON THE SHELF"});
}

TEST_F(Takes, OverLongRigNamesPrintUnderAShortenedNameWithTheStamp) {
  const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1704463389));
  main.manualClock().setDate(date);
  RigController& c = make(k72test::kEffect, rigWith(std::string(300, 'A'), {}));
  fillTape(1.0);
  for (const char* expected : {"", " 2"}) {
    const auto print = c.printTake(0.5, 0.0);
    EXPECT_EQ(print.message, "TAKE DOWN — WAV + RIG IN THE FOLDER");
    EXPECT_FALSE(print.failed);
    const std::string name = c.takes.get()[0].take.name;
    EXPECT_LE(name.size(), kMaxRecordingNameBytes + 2);
    EXPECT_TRUE(name.starts_with("K-72 AAAA")) << name;
    EXPECT_TRUE(name.ends_with(" " + stamp(date) + expected)) << name;
    EXPECT_EQ(Rig::decode(read(c.takes.get()[0].take.url / "rig.rig.json")).name, std::string(300, 'A'));
  }
  EXPECT_EQ(c.takes->size(), 2u);
}

TEST_F(Takes, AGroupWritableDocumentsFolderIsUsedAndAnOpenOneRefusedAloud) {
  fs::create_directories(home / "Documents");
  ::chmod((home / "Documents").c_str(), 0775);  // made under umask 002
  makeTake("K-72 OLD 240105-140309");
  RigController& c = make(k72test::kEffect, rigWith("SHARED", {}));
  fillTape(1.0);
  EXPECT_EQ(c.printTake(0.5, 0.0).message, "TAKE DOWN — WAV + RIG IN THE FOLDER");
  EXPECT_EQ(c.takes->size(), 2u);
  EXPECT_TRUE(log.lines().empty());

  ::chmod((home / "Documents").c_str(), 0777);
  const auto print = c.printTake(0.5, 0.0);
  EXPECT_EQ(print.message, "TAPE PRINT FAILED");
  EXPECT_TRUE(print.failed);
  c.reloadTakes();
  EXPECT_TRUE(c.takes->empty());
  const std::string line = "K72EVT folder refused: " + (home / "Documents").string() + " (writable by everyone)";
  EXPECT_EQ(log.count(line), 2);  // once for the print, once for the list
}

TEST_F(Takes, TheControllerFollowsTheLongRecording) {
  RigController& c = make();
  SessionSpool& spool = backend->sessionSpool();
  EXPECT_FALSE(c.longRecording.get());
  ASSERT_EQ(spool.start(home / "K-72 SESSION 240105-140309.wav"), std::nullopt);
  main.runReady();
  EXPECT_TRUE(c.longRecording.get());
  spool.stop();
  main.runReady();
  EXPECT_FALSE(c.longRecording.get());
  EXPECT_TRUE(media::soundInfo(home / "K-72 SESSION 240105-140309.wav"));
}

// The backend keeps the spool beside the tape it reads: a recording still running when the backend goes is
// finished from the ring before the ring goes, and the file holds what reached it.
TEST_F(Takes, ALongRecordingRunningWhenTheBackendGoesIsFinishedFromTheRing) {
  make();
  const fs::path url = home / "K-72 SESSION 240105-140309.wav";
  ASSERT_EQ(backend->sessionSpool().start(url), std::nullopt);
  fillTape(1.0);
  controller.reset();
  backend.reset();
  const auto info = media::soundInfo(url);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->frames, 48000 - 2 * 4800);  // a full ring: all but its newest and its oldest tenth of a second
}

TEST_F(Takes, ListingReadsDurationsOfTaggedFolders) {
  makeTake("K-72 WITH AUDIO 240105-140309");
  makeTake("K-72 NO AUDIO 240105-140310", false);
  const fs::path broken = makeTake("K-72 BROKEN 240105-140311", false);
  write(broken / "audio.wav", "not a sound");
  makeTake("MY TAKE");
  RigController& c = make();
  EXPECT_TRUE(c.takes->empty());
  c.reloadTakes();
  ASSERT_EQ(c.takes->size(), 3u);
  for (const RigController::Take& t : c.takes.get()) {
    EXPECT_EQ(t.duration, t.take.name == "K-72 WITH AUDIO 240105-140309" ? 0.5 : 0.0) << t.take.name;
    EXPECT_EQ(t.id(), t.take.url);
  }
}

TEST_F(Takes, SendingNamesTheTakeWithoutItsTag) {
  RigController& c = make();
  recordToasts(c);
  c.sendTake(takeAt(makeTake("K-72 TAKE 240105-140309")));
  c.sendTake(takeAt(makeTake("MY TAKE")));
  drainUntil([&] { return toasts.size() >= 4; });
  EXPECT_EQ(toasts,
            (std::vector<std::string>{"SENDING TAKE 240105-140309…", "SENDING MY TAKE…",
                                      "THIS APP HAS NO NAME ON THE SHELF", "THIS APP HAS NO NAME ON THE SHELF"}));
}

TEST_F(Takes, ErasingRemovesOnlyTakeFolders) {
  const fs::path kept = makeTake("K-72 KEEP 240105-140309");
  const fs::path gone = makeTake("K-72 GONE 240105-140310");
  RigController& c = make();
  c.reloadTakes();
  ASSERT_EQ(c.takes->size(), 2u);

  VantorTake slashed = takeAt(gone);
  slashed.url /= "";  // a trailing separator still names the folder
  c.eraseTake(slashed);
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_EQ(toast(), "TAKE ERASED");
  ASSERT_EQ(c.takes->size(), 1u);

  const fs::path outside = home / "Elsewhere" / "K-72 OUTSIDE";
  write(outside / "audio.wav", "x");
  VantorTake stray = takeAt(kept);
  for (const fs::path& url : {outside, takes() / ".." / "Elsewhere" / "K-72 OUTSIDE", takes(), takes() / ".",
                              home / "Documents", takes() / "K-72 MISSING"}) {
    stray.url = url;
    c.eraseTake(stray);
    EXPECT_EQ(toast(), "COULD NOT ERASE THAT TAKE") << url;
  }
  EXPECT_TRUE(fs::exists(outside / "audio.wav"));
  EXPECT_TRUE(fs::exists(kept / "audio.wav"));
  EXPECT_EQ(c.takes->size(), 1u);
}

// Long recordings list beside the take folders, newest first, once they are finished: the one being written joins
// when it stops. Erasing one removes its single file, only directly inside the takes folder and never while it
// is being written; sending files it on the sounds shelf.
TEST_F(Takes, LongRecordingsJoinTheListAndAreErasedAndSentAsOneFile) {
  const fs::path folder = makeTake("K-72 FOLDER 240105-140309");
  fs::last_write_time(folder / "audio.wav", fs::last_write_time(folder / "audio.wav") - std::chrono::hours(2));
  fs::last_write_time(folder / "rig.rig.json", fs::last_write_time(folder / "audio.wav"));
  const fs::path older = takes() / "K-72 SESSION 240105-130000.wav";
  media::writeWav16(older, {std::vector<float>(96000), std::vector<float>(96000)}, 48000);
  fs::last_write_time(older, fs::last_write_time(folder / "audio.wav") - std::chrono::hours(1));
  RigController& c = make();
  recordToasts(c);
  SessionSpool& spool = backend->sessionSpool();
  const fs::path running = takes() / "K-72 SESSION 240105-150000.wav";
  ASSERT_EQ(spool.start(running), std::nullopt);
  main.runReady();
  c.reloadTakes();
  auto names = [&c] {
    std::vector<std::string> out;
    for (const RigController::Take& t : c.takes.get()) out.push_back(t.take.name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"K-72 FOLDER 240105-140309", "K-72 SESSION 240105-130000"}));
  EXPECT_EQ(c.takes->back().duration, 2.0);
  VantorTake writing = *VantorTake::loadLongRecording(running);
  c.eraseTake(writing);
  EXPECT_EQ(toast(), "COULD NOT ERASE THAT TAKE");
  EXPECT_TRUE(fs::exists(running));

  spool.stop();
  main.runReady();
  EXPECT_EQ(names(), (std::vector<std::string>{"K-72 SESSION 240105-150000", "K-72 FOLDER 240105-140309",
                                               "K-72 SESSION 240105-130000"}));

  // Only a WAV file itself, directly in the takes folder, goes.
  const fs::path outside = home / "Elsewhere" / "K-72 SESSION 240105-120000.wav";
  write(outside, "RIFF");
  fs::create_symlink(outside, takes() / "K-72 LINK 240105-120000.wav");
  write(takes() / "K-72 NOTES 240105-120000.mid", "MThd");
  VantorTake stray = writing;
  for (const fs::path& url : {outside, takes() / ".." / "Elsewhere" / "K-72 SESSION 240105-120000.wav",
                              takes() / "K-72 LINK 240105-120000.wav", takes() / "K-72 NOTES 240105-120000.mid",
                              takes() / "K-72 MISSING.wav"}) {
    stray.url = url;
    stray.audio = url;
    c.eraseTake(stray);
    EXPECT_EQ(toast(), "COULD NOT ERASE THAT TAKE") << url;
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::is_symlink(takes() / "K-72 LINK 240105-120000.wav"));
  EXPECT_TRUE(fs::exists(takes() / "K-72 NOTES 240105-120000.mid"));

  c.eraseTake(c.takes->front().take);
  EXPECT_EQ(toast(), "TAKE ERASED");
  EXPECT_FALSE(fs::exists(running));
  EXPECT_EQ(names(), (std::vector<std::string>{"K-72 FOLDER 240105-140309", "K-72 SESSION 240105-130000"}));
  EXPECT_TRUE(fs::exists(folder / "audio.wav"));

  const fs::path shelf = makeCloud();
  toasts.clear();
  c.sendTake(c.takes->back().take);
  drainUntil([&] { return toasts.size() >= 2; });
  EXPECT_EQ(toasts, (std::vector<std::string>{"SENDING SESSION 240105-130000…",
                                              "SENT TO THE LIBRARY · FIND IT IN P-3 UNDER SOUNDS"}));
  EXPECT_TRUE(fs::exists(shelf / "VANTOR" / "SOUNDS" / "SOUNDS" / older.filename()));
}

TEST_F(Takes, PreviewPlaysOneTakeAtATime) {
  const VantorTake a = takeAt(makeTake("K-72 A 240105-140309"));
  const VantorTake b = takeAt(makeTake("K-72 B 240105-140310"));
  const VantorTake mute = takeAt(makeTake("K-72 MUTE 240105-140311", false));
  RigController& c = make();

  c.togglePreview(mute);
  EXPECT_TRUE(output->started.empty());
  EXPECT_FALSE(c.previewURL.get());

  c.togglePreview(a);
  EXPECT_EQ(c.previewURL.get(), a.audio);
  EXPECT_EQ(output->playing(), 1);
  c.togglePreview(a);
  EXPECT_FALSE(c.previewURL.get());
  EXPECT_EQ(output->playing(), 0);

  c.togglePreview(a);
  c.togglePreview(b);
  EXPECT_EQ(c.previewURL.get(), b.audio);
  EXPECT_EQ(output->playing(), 1);
  output->finish(1);  // the replaced playback of a ends late: b stays
  main.runReady();
  EXPECT_EQ(c.previewURL.get(), b.audio);
  output->finish(2);
  EXPECT_EQ(c.previewURL.get(), b.audio);  // handed to the main thread
  main.runReady();
  EXPECT_FALSE(c.previewURL.get());
  c.togglePreview(a);
  output->finish(2);  // a second finish of b's playback does not stop a
  main.runReady();
  EXPECT_EQ(c.previewURL.get(), a.audio);
  EXPECT_EQ(output->playing(), 1);
  c.togglePreview(a);

  // Erasing the playing take stops it first.
  c.togglePreview(a);
  c.eraseTake(a);
  EXPECT_FALSE(c.previewURL.get());
  EXPECT_EQ(output->playing(), 0);

  // A preview that does not start is not marked playing, and stops the one before.
  c.togglePreview(b);
  output->refuse = true;
  c.togglePreview(mute);
  c.togglePreview(takeAt(makeTake("K-72 C 240105-140312")));
  EXPECT_FALSE(c.previewURL.get());
  EXPECT_EQ(output->playing(), 0);

  // The preview stops with the controller; a finish that arrives after it is dropped.
  output->refuse = false;
  c.togglePreview(b);
  EXPECT_EQ(output->playing(), 1);
  std::weak_ptr<RigController> gone = controller;
  controller.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(output->playing(), 0);
  output->finish(output->started.size() - 1);
  EXPECT_EQ(main.runReady(), 1u);
}

}  // namespace

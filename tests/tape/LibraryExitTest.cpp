// A process that leaves main while the library's queue still works: a take it kept is sent during its exit work,
// sends it started are finished before the queues stop, or undone when they cannot be, and it ends as any process
// does (status 0, no signal, no sanitizer report).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Queues.h"
#include "platform/media/SoundFile.h"
#include "src/tape/LibrarySend.h"
#include "src/tape/PartExport.h"
#include "src/tape/VantorLibrary.h"
#include "src/tape/VantorTake.h"
#include "tests/support/ChildProcess.h"
#include "tests/tape/TapeFixture.h"

namespace {

namespace fs = std::filesystem;
using k72::LibrarySend;
using k72::PartExport;
using k72::VantorLibrary;
using k72::VantorTake;

// Longer than a string keeps inside itself, so reading it once freed is a read of freed memory.
constexpr const char* kAppName = "K-72 LIBRARY EXIT";
constexpr const char* kTake = "K-72 BLUE 240105-140309";
constexpr const char* kSent = "ON THE LIBRARY — FIND IT IN P-3";

std::atomic<bool> exiting{false};
std::atomic<bool> answered{false};

// The process's own exit work, slow: it lets the library's queue go on, and waits up to 3 s for the take's answer
// on the main queue.
void slowExitWork() {
  std::printf("exiting\n");
  std::fflush(stdout);
  exiting = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!answered && std::chrono::steady_clock::now() < until) fnd::mainQueue().waitAndDrain(0.02);
}

// The child: the library's queue is busy with earlier work when main returns (held until the exit work starts),
// and the take kept just before waits behind it. The exit work is registered after the queue was made and before
// the app's name was set, as a host's or any library's exit handler may be.
[[noreturn]] void keepATakeAndLeaveMain(const fs::path& take) {
  VantorLibrary::queue().post([] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!exiting && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  std::atexit(slowExitWork);
  VantorLibrary::setAppName(kAppName);
  VantorTake::sendToShelf(*VantorTake::load(take), [](std::string answer) {
    std::printf("answer: %s\n", answer.c_str());
    std::fflush(stdout);
    answered = true;
  });
  std::exit(0);
}

class LibraryExit : public k72test::TapeFixture {};

TEST_F(LibraryExit, ATakeKeptAsTheProcessLeavesMainReachesTheShelf) {
  if (const fs::path take = k72test::childPart(); !take.empty()) {
    // The child works in the test's home, not in the one its own set-up made.
    fs::remove_all(home);
    ::setenv("K72_HOME", take.parent_path().parent_path().parent_path().c_str(), 1);
    keepATakeAndLeaveMain(take);
  }
  makeCloud();
  const fs::path take = home / "Documents" / "Takes" / kTake;
  write(take / "audio.wav", "RIFF-audio");
  write(take / "rig.rig.json", "{\"name\":\"BLUE\"}");

  const k72test::ChildEnd end = k72test::runChild(take.string(), 30);
  EXPECT_TRUE(end.clean()) << "status " << end.status << ", signal " << end.signal
                           << (end.timedOut ? ", still running after 30 s" : "") << ":\n"
                           << end.output;
  EXPECT_NE(end.output.find("exiting\nanswer: " + std::string(kSent) + "\n"), std::string::npos) << end.output;
  const fs::path shelf = home / "Cloud" / "Documents" / "VANTOR" / "SOUNDS";
  std::string onShelf;
  std::error_code ec;
  for (fs::directory_iterator it(shelf, ec), last; !ec && it != last; it.increment(ec))
    onShelf += " '" + it->path().filename().string() + "'";
  const fs::path sent = shelf / kAppName / "TAKES" / kTake;
  EXPECT_EQ(read(sent / "audio.wav"), "RIFF-audio") << "the shelf holds" << onShelf;
  EXPECT_EQ(read(sent / "rig.rig.json"), "{\"name\":\"BLUE\"}");
}

// ---- sends started just before the process leaves main ----

constexpr const char* kPart = "K-72 PART 240105-140309";
constexpr std::size_t kPartFrames = 1 << 20;  // 4 MB of WAV: still being written as main returns
constexpr const char* kPartSent = "SENT TO THE LIBRARY · FIND IT IN P-3 UNDER SOUNDS";
const std::vector<std::string> kTakes = {"K-72 BLUE 240101-140309", "K-72 BLUE 240102-140309",
                                         "K-72 BLUE 240103-140309"};

// How the library's queue is held by earlier work as main returns: until the process's exit work begins, or past
// the time a leaving process waits for its sends.
struct HeldQueue {
  const char* name;
  bool pastTheWait;
};
constexpr HeldQueue kHeldQueues[] = {{"until the exit", false}, {"past the wait at exit", true}};

std::atomic<bool> leaving{false};

// Registered before the queues were made, so it runs after they stopped: slow, as it gives the answers up to 1 s to
// arrive on the main queue, which it drains (the answers print themselves).
void answersAtTheEnd() {
  std::size_t answers = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (answers < 1 + kTakes.size() && std::chrono::steady_clock::now() < until)
    answers += fnd::mainQueue().waitAndDrain(0.02);
  std::fflush(stdout);
}

void printAnswer(const std::string& answer) {
  std::printf("answer: %s\n", answer.c_str());
  std::fflush(stdout);
}

// The child: a part and three takes sent while the library's queue is held, then main left at once. The pool and
// the library's queue are made first, in that order, as they are in a player by the time the user sends.
[[noreturn]] void sendAndLeaveMain(const HeldQueue& held, const fs::path& home) {
  ::setenv("K72_HOME", home.c_str(), 1);
  ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
  std::atexit(answersAtTheEnd);
  fnd::globalPool();
  VantorLibrary::queue();
  std::atexit([] { leaving = true; });  // runs before the queue's own exit handler
  VantorLibrary::queue().post([pastTheWait = held.pastTheWait] {
    const auto start = std::chrono::steady_clock::now();
    const auto heldFor = std::chrono::duration<double>(pastTheWait ? LibrarySend::kFinishWait + 3.0 : 10.0);
    while ((pastTheWait || !leaving) && std::chrono::steady_clock::now() - start < heldFor)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  VantorLibrary::setAppName(kAppName);
  PartExport::sendToLibrary(kPart, std::vector<float>(kPartFrames, 0.25f), std::vector<float>(kPartFrames, -0.25f),
                            48000, printAnswer);
  for (const std::string& take : kTakes)
    VantorTake::sendToShelf(*VantorTake::load(home / "Documents" / "Takes" / take), printAnswer);
  std::exit(0);
}

std::size_t countOf(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
  return n;
}

TEST_F(LibraryExit, SendsStartedAsTheProcessLeavesMainAreFinishedOrUndoneAndLeaveNoTemporaryFolder) {
  if (const std::string part = k72test::childPart(); !part.empty()) {
    // The child works in the test's home, not in the one its own set-up made.
    fs::remove_all(home);
    sendAndLeaveMain(kHeldQueues[part[0] - '0'], part.substr(1));
  }
  for (std::size_t i = 0; i < std::size(kHeldQueues); ++i) {
    const HeldQueue& held = kHeldQueues[i];
    SCOPED_TRACE(held.name);
    const fs::path caseHome = home / std::to_string(i);
    fs::create_directories(caseHome / "tmp");
    fs::create_directory(caseHome / "Cloud");
    fs::permissions(caseHome / "Cloud", fs::perms::owner_all);
    for (const std::string& take : kTakes) write(caseHome / "Documents" / "Takes" / take / "audio.wav", "RIFF-" + take);

    const k72test::ChildEnd end = k72test::runChild(std::to_string(i) + caseHome.string(), 60);
    EXPECT_TRUE(end.clean()) << "status " << end.status << ", signal " << end.signal
                             << (end.timedOut ? ", still running after 60 s" : "") << ":\n"
                             << end.output;
    EXPECT_NE(end.output.find("k72: finishing "), std::string::npos) << end.output;

    const fs::path shelf = caseHome / "Cloud" / "Documents" / "VANTOR" / "SOUNDS";
    const auto filed = media::soundInfo(shelf / "SOUNDS" / (std::string(kPart) + ".wav"));
    if (held.pastTheWait) {
      // Each send not made is named; none answers, and none is half on the shelf.
      EXPECT_EQ(countOf(end.output, "answer: "), 0u) << end.output;
      EXPECT_EQ(countOf(end.output, "k72: the part " + std::string(kPart) + " was not sent to the library"), 1u)
          << end.output;
      for (const std::string& take : kTakes)
        EXPECT_EQ(countOf(end.output, "k72: the take " + take + " was not sent to the library"), 1u) << end.output;
      EXPECT_FALSE(filed);
      EXPECT_THAT(names(shelf / kAppName / "TAKES"), ::testing::IsEmpty());
    } else {
      EXPECT_EQ(countOf(end.output, "answer: " + std::string(kPartSent) + "\n"), 1u) << end.output;
      EXPECT_EQ(countOf(end.output, "answer: " + std::string(kSent) + "\n"), kTakes.size()) << end.output;
      EXPECT_EQ(countOf(end.output, "was not sent"), 0u) << end.output;
      EXPECT_EQ(filed ? filed->frames : 0, static_cast<std::int64_t>(kPartFrames)) << end.output;
      for (const std::string& take : kTakes)
        EXPECT_EQ(read(shelf / kAppName / "TAKES" / take / "audio.wav"), "RIFF-" + take);
    }
    EXPECT_THAT(names(caseHome / "tmp"), ::testing::IsEmpty()) << end.output;
  }
}

}  // namespace

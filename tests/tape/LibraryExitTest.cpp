// A process that leaves main while the library's queue still works: a take it kept is sent during its exit work,
// and it ends as any process does (status 0, no signal, no sanitizer report).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/foundation/Queues.h"
#include "src/tape/VantorLibrary.h"
#include "src/tape/VantorTake.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HomeFixture.h"

namespace {

namespace fs = std::filesystem;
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

class LibraryExit : public k72test::HomeFixture {};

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

}  // namespace

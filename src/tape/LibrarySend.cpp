// The sends in flight: their count, the wait for them, and the wait at exit.
#include "src/tape/LibrarySend.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/foundation/Queues.h"
#include "src/tape/VantorLibrary.h"

namespace k72 {

namespace {

// The sends in flight. Never destroyed: a send may end on a queue's thread, or be dropped by a queue stopping,
// while the process's exit handlers run.
struct InFlight {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t count = 0;
  bool gaveUp = false;  // a wait ran out: the exit handler does not make the user wait a second time
};

InFlight& inFlightSends() {
  static InFlight& sends = *new InFlight;
  return sends;
}

std::string sendsText(std::size_t count) { return std::to_string(count) + (count == 1 ? " send" : " sends"); }

}  // namespace

LibrarySend::LibrarySend(std::string what) : what_(std::move(what)) {}

std::shared_ptr<LibrarySend> LibrarySend::begin(std::string what) {
  // The library's queue is made here, on the thread that asks, and registers its exit handler now: that is what
  // waits for the send at exit. Made later on the pool's thread, it could be made while the process exits.
  VantorLibrary::queue();
  InFlight& sends = inFlightSends();
  {
    std::lock_guard lock(sends.mutex);
    ++sends.count;
  }
  return std::shared_ptr<LibrarySend>(new LibrarySend(std::move(what)));
}

LibrarySend::~LibrarySend() {
  if (answered_) return;
  removeFolder();
  std::fprintf(stderr, "k72: %s was not sent to the library: the program ended first\n", what_.c_str());
  std::fflush(stderr);
  leave();
}

void LibrarySend::holdFolder(fs::path folder) { folder_ = std::move(folder); }

void LibrarySend::answer(std::function<void(std::string)> completion, std::string text) {
  if (answered_) return;
  answered_ = true;
  removeFolder();
  fnd::mainQueue().post([completion = std::move(completion), text = std::move(text)] { completion(text); });
  leave();
}

void LibrarySend::removeFolder() {
  if (!folder_) return;
  std::error_code ec;
  fs::remove_all(*folder_, ec);
  folder_.reset();
}

void LibrarySend::leave() {
  InFlight& sends = inFlightSends();
  {
    std::lock_guard lock(sends.mutex);
    --sends.count;
  }
  sends.changed.notify_all();
}

std::size_t LibrarySend::inFlight() {
  InFlight& sends = inFlightSends();
  std::lock_guard lock(sends.mutex);
  return sends.count;
}

void LibrarySend::finishAtExit() {
  InFlight& sends = inFlightSends();
  std::size_t count = 0;
  {
    std::lock_guard lock(sends.mutex);
    if (sends.gaveUp) return;
    count = sends.count;
  }
  if (count == 0) return;
  std::fprintf(stderr, "k72: finishing %s to the library\n", sendsText(count).c_str());
  std::fflush(stderr);
  waitForAll(kFinishWait);
}

bool LibrarySend::waitForAll(double seconds, const std::function<void()>& turn) {
  InFlight& sends = inFlightSends();
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.0));
  for (;;) {
    {
      std::unique_lock lock(sends.mutex);
      const auto none = [&] { return sends.count == 0; };
      if (turn ? none() : sends.changed.wait_until(lock, deadline, none)) return true;
      if (Clock::now() >= deadline) {
        sends.gaveUp = true;
        return false;
      }
    }
    turn();
  }
}

}  // namespace k72

// The sends to the library in flight (a part, a take, a long recording), each from the moment the user asks until
// it is filed or undone, so that a process that leaves finishes them first and leaves nothing of them behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace k72 {

namespace fs = std::filesystem;

// One send, held by the tasks that carry it out. It ends when it answers. When the last task holding it goes
// unanswered (a queue stopped at exit drops the tasks it has not started, and their captures with them), the send
// is undone: its temporary folder is removed and a line on stderr says which send was not made.
//
// A process that leaves waits for the sends in flight, at most kFinishWait, before the library's queue and the
// global pool stop (finishAtExit, called by the queue's exit handler).
class LibrarySend {
 public:
  // How long a process that leaves waits for its sends. The longest part the tape holds (four minutes, 46 MB at
  // 48 kHz) is written and copied onto the shelf, synced, in under 2 s on an ordinary disk: 5 s covers that with
  // room on a busy machine, and keeps the quit well short of what a session that ends grants a program before it
  // kills it (systemd waits 90 s).
  static constexpr double kFinishWait = 5.0;

  // Begins a send that a line on stderr would name as `what` ("the part K-72 BLUE 240105-140309").
  static std::shared_ptr<LibrarySend> begin(std::string what);
  ~LibrarySend();
  LibrarySend(const LibrarySend&) = delete;
  LibrarySend& operator=(const LibrarySend&) = delete;

  // A temporary folder the send writes in; it is removed when the send ends, however it ends.
  void holdFolder(fs::path folder);
  // Ends the send: its temporary folder removed, then `text` posted to the main queue for `completion`, then the
  // send leaves those in flight (so whoever waits for them finds its answer posted). Only the first call counts.
  void answer(std::function<void(std::string)> completion, std::string text);

  // How many sends are in flight.
  static std::size_t inFlight();
  // Waits until no send is in flight, at most `seconds`; true when none is left. `turn`, when given, is called
  // between looks and must return within a few milliseconds (the player drains its main queue there, so answers
  // arrive); without it the wait sleeps until a send ends. Answers posted by the last sends may still wait on
  // the main queue when it returns.
  static bool waitForAll(double seconds, const std::function<void()>& turn = nullptr);
  // The wait at exit, with a line on stderr while it waits; none when nothing is in flight, or when a wait ran
  // out already (the user is not made to wait twice).
  static void finishAtExit();

 private:
  explicit LibrarySend(std::string what);
  void removeFolder();
  void leave();

  const std::string what_;
  std::optional<fs::path> folder_;
  bool answered_ = false;
};

}  // namespace k72

// The long recording: what comes onto the tape ring streamed into one 16-bit stereo WAV file, for up to an hour.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Observable.h"
#include "platform/foundation/Queues.h"
#include "platform/media/SoundFile.h"

namespace k72 {

namespace fs = std::filesystem;

class TapeCore;

// Every 15 s a main-queue timer appends the frames that reached the ring since the last visit.
// Everything runs on the main thread. Whoever owns the ring owns its spool beside it (the engine backend
// does), declared after the ring so that the spool, which still reads the ring while it finishes a
// recording, goes first. Whether a recording runs is published, so the deck and the controller can follow it.
class SessionSpool final : public fnd::ObservableObject {
 public:
  static constexpr double kDrainInterval = 15.0;  // seconds between drains
  static constexpr double kMaxSeconds = 3600.0;   // a recording stops once it holds an hour

  // An idle spool over `tape`; its drain timer runs on `timers` (the main queue).
  explicit SessionSpool(TapeCore& tape, fnd::Executor& timers = fnd::mainQueue());
  // Finishes a recording in progress.
  ~SessionSpool() override;
  SessionSpool(const SessionSpool&) = delete;
  SessionSpool& operator=(const SessionSpool&) = delete;

  // Finishes any recording in progress, then starts a new file at `url`, recording from now on.
  // The file is created new: when the name is taken, " 2", " 3" … go before the extension, so no
  // recording ever overwrites another. Returns the failure text when the file cannot be made or `url`
  // is not an absolute file path (the spool then stays idle), nothing on success.
  std::optional<std::string> start(const fs::path& url);
  // Appends what is still waiting and closes the file.
  void stop();
  // Appends the frames that arrived since the last drain. A write error stops the recording (the
  // file keeps what was written before it) and leaves its text in failure().
  void drain();

  // True from a successful start to the stop, the hour limit or a write error.
  fnd::Published<bool> recording{*this, false};
  bool isRecording() const { return recording.get(); }
  // The file of the current or last recording.
  const std::optional<fs::path>& url() const { return url_; }
  // Why the last recording failed to start or stopped early; cleared by a successful start.
  const std::optional<std::string>& failure() const { return failure_; }
  // The frames the file holds.
  std::int64_t framesWritten() const { return framesWritten_; }

 private:
  bool append();
  void finish();

  TapeCore& tape_;
  fnd::Executor& timers_;
  std::unique_ptr<media::WavWriter> file_;
  std::int64_t lastFrame_ = 0;
  std::int64_t framesWritten_ = 0;
  fnd::Timer timer_;
  std::optional<fs::path> url_;
  std::optional<std::string> failure_;
};

}  // namespace k72

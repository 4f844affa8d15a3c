// The long recording: exclusive file creation, timed drains of the tape ring, the hour limit.
#include "src/tape/SessionSpool.h"

#include <algorithm>

#include "src/audiounit/TapeCore.h"
#include "src/tape/VantorLibrary.h"

namespace k72 {

namespace {
constexpr const char* kCouldNotStart = "COULD NOT START THE RECORDING";
constexpr const char* kCouldNotWrite = "COULD NOT WRITE THE RECORDING";
}  // namespace

SessionSpool::SessionSpool(TapeCore& tape, fnd::Executor& timers) : tape_(tape), timers_(timers) {}

SessionSpool::~SessionSpool() { stop(); }

std::optional<std::string> SessionSpool::start(const fs::path& url) {
  stop();
  // A recording goes only where it was sent: a relative (or empty) URL would land in whatever folder
  // the process happens to run in, away from the takes list.
  const bool placed = url.is_absolute() && url.has_filename();
  // Another recording may take the free name between the look-up and the creation: look again.
  for (int attempt = 0; placed && attempt < 100 && !file_; ++attempt) {
    auto path = VantorLibrary::uniqueURL(url.parent_path(), url.filename().string());
    if (!path) break;
    file_ = media::WavWriter::create(*path, 2, tape_.sampleRate);
    if (file_)
      url_ = *path;
    else if (std::error_code ec; !fs::exists(fs::symlink_status(*path, ec)))
      break;
  }
  if (!file_) {
    failure_ = kCouldNotStart;
    return failure_;
  }
  lastFrame_ = tape_.total;  // the recording begins now: what is on the ring already is not written
  framesWritten_ = 0;
  recording = true;
  failure_.reset();
  // The timer belongs to the spool: destroying the spool cancels it, so it never runs on a spool
  // that is gone.
  timer_ = timers_.repeating(kDrainInterval, kDrainInterval, [this] { drain(); });
  return std::nullopt;
}

void SessionSpool::stop() {
  timer_.cancel();
  if (!file_) return;
  if (!append()) failure_ = kCouldNotWrite;
  if (!file_->close()) failure_ = kCouldNotWrite;
  finish();
}

void SessionSpool::drain() {
  if (!file_) return;
  if (!append()) {
    failure_ = kCouldNotWrite;
    timer_.cancel();
    file_->close();
    finish();
    return;
  }
  if (static_cast<double>(framesWritten_) >= kMaxSeconds * tape_.sampleRate) stop();
}

// Appends the frames since lastFrame_; false on a write error. The file's header is brought up to
// date with every write, so a crash loses at most the frames of one drain.
bool SessionSpool::append() {
  auto got = tape_.framesSince(lastFrame_);
  if (!got) return true;
  const auto count = static_cast<std::int64_t>(std::min(got->left.size(), got->right.size()));
  if (count == 0) return true;
  const float* channels[2] = {got->left.data(), got->right.data()};
  const bool ok = file_->writePlanar(channels, count);
  lastFrame_ = got->mark;
  // A failed write may still have put part of the frames into the file: count what it holds.
  framesWritten_ = file_->framesWritten();
  return ok;
}

void SessionSpool::finish() {
  file_.reset();
  // After a write error the closed file is the judge of how many frames it holds.
  if (failure_ && url_)
    if (const auto info = media::soundInfo(*url_)) framesWritten_ = info->frames;
  if (recording.get()) recording = false;
}

}  // namespace k72

// The player's tape engine, on the main thread: it records what the unit played into the tape ring (its
// buffer, counters and peaks), takes up the deck's requests (seek, play, pause, back to now, play end, loop)
// and feeds the ring's playback to the audio thread.
#pragma once

#include <cstdint>
#include <optional>

#include "hosts/cli/PlayEngine.h"
#include "src/audiounit/TapeCore.h"

namespace k72cli {

class PlayTape {
 public:
  // Seconds of tape playback handed to the audio thread ahead of time.
  static constexpr double kAhead = 0.15;
  // Seconds between pumps while the tape only records: well inside the played ring's two seconds.
  static constexpr double kRecordInterval = 0.25;

  // Gives `tape` a ring for `sampleRate` (none when memory runs short: the tape then stays empty).
  PlayTape(k72::TapeCore& tape, double sampleRate);

  // Records every frame waiting in `played` (unless the tape is paused or reviewing), answers the requests,
  // and tops up `playback` while the tape plays.
  void pump(media::SpscRing<StereoFrame>& played, media::SpscRing<StereoSample>& playback);
  // How long the main thread may wait before the next pump: a third of kAhead while the tape plays back, so
  // the audio thread never runs out; kRecordInterval otherwise. None when the tape has no ring.
  std::optional<double> pumpInterval() const;

 private:
  void record(const StereoFrame& frame);

  k72::TapeCore& tape_;
};

}  // namespace k72cli

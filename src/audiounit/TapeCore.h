// The tape ring: the last minutes of stereo audio as interleaved 16-bit frames, a peak per tenth of
// a second, optional note marks, and the requests the tape deck posts for the engine that records
// and plays the ring. Inside the audio unit nothing fills it, so every read answers "nothing".
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace k72 {

// All members and operations belong to the main thread (the engine that fills the ring owns the ring
// fields and counters). Positions given as "behind-times" are seconds behind now, 0 being the newest
// frame; a negative or NaN behind-time counts as 0, and one too large for a frame number as the
// largest frame offset.
class TapeCore final {
 public:
  struct Note {
    std::int64_t frame = 0;  // frame number of the note event
    std::int32_t midi = -1;  // MIDI note number; -1 marks an empty entry
    bool on = false;
  };
  struct NoteEvent {
    double time;  // seconds from the start of the asked span
    std::int32_t midi;
    bool on;
    bool operator==(const NoteEvent&) const = default;
  };
  struct Frames {
    std::vector<float> left;
    std::vector<float> right;
  };
  struct Drain {
    std::vector<float> left;
    std::vector<float> right;
    std::int64_t mark;  // pass it to the next framesSince call
  };

  TapeCore(std::int64_t seconds, bool trackNotes);
  TapeCore(const TapeCore&) = delete;
  TapeCore& operator=(const TapeCore&) = delete;

  const std::int64_t seconds;
  const bool trackNotes;
  std::unique_ptr<std::int16_t[]> buf;  // `cap` frames of (left, right); absent until an engine makes it
  std::int64_t cap = 0;
  std::int64_t total = 0;  // frames ever written; frame f lies at ring index f mod cap
  double sampleRate = 48000.0;
  std::int64_t peakStride = 4800;  // frames per peak (0.1 s at 48 kHz)
  std::vector<float> peakRing;     // seconds × 10 entries; peak p at index p mod size
  float peakCur = 0.0f;
  bool reviewing = false;
  bool playing = false;
  std::int64_t head = 0;
  std::int64_t seekRequest = -1;
  std::int32_t playRequest = -1;
  bool liveRequest = false;
  std::int64_t playEnd = std::numeric_limits<std::int64_t>::max();
  std::int64_t playEndRequest = -1;
  std::int64_t playStart = 0;
  bool loopSelection = false;
  bool capturing = true;
  std::vector<Note> noteRing;  // 4096 empty marks when trackNotes
  std::int64_t noteWrite = 0;

  // The frame offset of a behind-time: truncate(max(s, 0) × sampleRate), saturated.
  std::int64_t frameOffset(double behind) const;

  // Posts a request to play from the frame `behind` seconds before now, but not older than the
  // oldest frame the ring holds.
  void seek(double behind);
  // Posts a request for the playback to end `behind` seconds before now (0 when before the tape).
  void setPlayEnd(double behind);
  // The span from `from` to `to` seconds behind now, oldest first, as float (sample ÷ 32767).
  // Nothing unless reviewing with a ring, or when the span is 50 ms or shorter.
  std::optional<Frames> capture(double from, double to) const;
  // The note marks inside the span, with times from its start; empty without note tracking.
  std::vector<NoteEvent> notes(double from, double to) const;
  // `n` peak values over the span, oldest first; empty when n ≤ 0 or there is no ring.
  std::vector<float> peaks(std::int64_t n, double from, double to) const;
  // The frames written since `mark`, except the newest 0.1 s and any within 0.1 s of being
  // overwritten, with the mark for the next call; nothing when there is nothing new.
  std::optional<Drain> framesSince(std::int64_t mark) const;

 private:
  void copyFrames(std::int64_t from, std::int64_t count, std::vector<float>& left, std::vector<float>& right) const;
};

}  // namespace k72

// The tape engine. While the deck reviews the ring, the ring stands still, so the times the deck shows stay
// where they were put; back to now, it records again.
#include "hosts/cli/PlayTape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace k72cli {

// Keeps the latest stereo frames in a ring, with a coarser ring of peaks beside it, and plays
// stretches back on request. A capacity of zero means there is no ring, so pump returns before any
// modulo by it. Each pump drains the played frames, takes up the requests in a fixed order, then
// tops up playback. Positions count frames since the start and are reduced modulo the capacity
// only to index the buffer.
PlayTape::PlayTape(k72::TapeCore& tape, double sampleRate) : tape_(tape) {
  tape_.sampleRate = sampleRate;
  tape_.peakStride = std::max<std::int64_t>(1, static_cast<std::int64_t>(sampleRate / 10));
  const std::int64_t cap = tape_.seconds * static_cast<std::int64_t>(sampleRate);
  if (cap <= 0) return;
  tape_.buf.reset(new (std::nothrow) std::int16_t[static_cast<std::size_t>(cap) * 2]());
  tape_.cap = tape_.buf ? cap : 0;
}

void PlayTape::record(const StereoFrame& frame) {
  const std::int64_t index = tape_.total % tape_.cap;
  tape_.buf[static_cast<std::size_t>(index * 2)] = frame[0];
  tape_.buf[static_cast<std::size_t>(index * 2 + 1)] = frame[1];
  // Widening to int before abs keeps -32768 from overflowing.
  const float peak = static_cast<float>(std::max(std::abs(int(frame[0])), std::abs(int(frame[1])))) / 32767.0f;
  tape_.peakCur = std::max(tape_.peakCur, peak);
  ++tape_.total;
  if (tape_.total % tape_.peakStride == 0 && !tape_.peakRing.empty()) {
    // With a stride of 4800, total 9600 closes peak 1, which covers frames 4800 to 9599.
    const std::int64_t p = tape_.total / tape_.peakStride - 1;
    tape_.peakRing[static_cast<std::size_t>(p % static_cast<std::int64_t>(tape_.peakRing.size()))] = tape_.peakCur;
    tape_.peakCur = 0.0f;
  }
}

std::optional<double> PlayTape::pumpInterval() const {
  if (tape_.cap <= 0) return std::nullopt;
  return tape_.playing ? kAhead / 3 : kRecordInterval;
}

void PlayTape::pump(media::SpscRing<StereoFrame>& played, media::SpscRing<StereoSample>& playback) {
  StereoFrame frame;
  // Settled before the requests are read, so one taken up below changes recording from the next
  // pump on.
  const bool recording = tape_.cap > 0 && tape_.capturing && !tape_.reviewing;
  while (played.pop(frame))
    if (recording) record(frame);
  if (tape_.cap <= 0) return;

  // With cap 60 and total 100 the oldest frame still held is 40; until the ring has filled it is
  // 0.
  const std::int64_t oldest = tape_.total - std::min(tape_.cap, tape_.total);
  if (tape_.liveRequest) {
    tape_.liveRequest = false;
    tape_.reviewing = false;
    tape_.playing = false;
    tape_.seekRequest = -1;
    tape_.playEnd = std::numeric_limits<std::int64_t>::max();
  }
  if (tape_.seekRequest >= 0) {
    tape_.reviewing = true;
    tape_.head = std::clamp(tape_.seekRequest, oldest, tape_.total);
    tape_.playStart = tape_.head;
    tape_.seekRequest = -1;
  }
  if (tape_.playEndRequest >= 0) {
    tape_.playEnd = tape_.playEndRequest;
    tape_.playEndRequest = -1;
  }
  // Comes after the seek, so play starts at the sought frame; outside a review it starts at the
  // oldest.
  if (tape_.playRequest >= 0) {
    if (tape_.playRequest == 1 && !tape_.reviewing) {
      tape_.reviewing = true;
      tape_.head = tape_.playStart = oldest;
    }
    tape_.playing = tape_.playRequest == 1;
    tape_.playRequest = -1;
  }
  if (!tape_.playing) return;
  const auto ahead = static_cast<std::size_t>(kAhead * tape_.sampleRate);
  while (playback.size() < ahead) {
    const std::int64_t end = std::min(tape_.playEnd, tape_.total);
    if (tape_.head >= end || tape_.head < oldest) {
      if (tape_.loopSelection && tape_.playStart < end && tape_.playStart >= oldest) {
        tape_.head = tape_.playStart;
      } else {
        tape_.playing = false;
        return;
      }
    }
    const std::int64_t index = tape_.head % tape_.cap;
    const StereoSample s{tape_.buf[static_cast<std::size_t>(index * 2)] / 32767.0f,
                         tape_.buf[static_cast<std::size_t>(index * 2 + 1)] / 32767.0f};
    // When the ring is full, head stays put and the next pump tries this frame again.
    if (!playback.push(s)) return;
    ++tape_.head;
  }
}

}  // namespace k72cli

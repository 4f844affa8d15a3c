// Tape ring reads and request posting.
#include "src/audiounit/TapeCore.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/DspMath.h"

namespace k72 {

namespace {

// Truncation toward zero of a non-negative double, saturated; NaN and negatives give 0.
std::int64_t truncSat(double v) { return saturatingInt<std::int64_t>(v > 0.0 ? v : 0.0); }

// C++ remainder keeps the sign of the dividend, so a = -1 with m = 4096 gives -1, which is lifted
// to 4095. m must be above 0.
std::int64_t positiveMod(std::int64_t a, std::int64_t m) {
  std::int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

// Ten peaks are kept per second of tape, so 240 seconds make 2400 entries; a negative length makes
// an empty peak ring.
TapeCore::TapeCore(std::int64_t ringSeconds, bool withNotes)
    : seconds(ringSeconds),
      trackNotes(withNotes),
      peakRing(static_cast<std::size_t>(std::max<std::int64_t>(ringSeconds, 0) * 10), 0.0f),
      noteRing(withNotes ? 4096 : 0) {}

std::int64_t TapeCore::frameOffset(double behind) const { return truncSat(std::max(behind, 0.0) * sampleRate); }

void TapeCore::seek(double behind) {
  const std::int64_t x = frameOffset(behind);
  const std::int64_t avail = std::min(cap, total);
  // The later of the asked frame and the oldest held one wins: with total 1000 and cap 400, an
  // offset of 700 asks for frame 300 but posts 600.
  seekRequest = std::max(total - x, total - avail);
}

void TapeCore::setPlayEnd(double behind) {
  const std::int64_t end = total - frameOffset(behind);
  // Clamping to 0 keeps an end before the tape from producing a negative number such as -1, the
  // field's initial value.
  playEndRequest = end < 1 ? 0 : end;
}

// Callers check that buf exists and cap is above 0 first. The index wraps per frame, so a span may
// cross the ring's end: cap 100, from 98, count 4 reads 98, 99, 0, 1.
void TapeCore::copyFrames(std::int64_t from, std::int64_t count, std::vector<float>& left,
                          std::vector<float>& right) const {
  left.assign(static_cast<std::size_t>(count), 0.0f);
  right.assign(static_cast<std::size_t>(count), 0.0f);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t idx = positiveMod(from + i, cap);
    left[static_cast<std::size_t>(i)] = static_cast<float>(buf[static_cast<std::size_t>(idx * 2)]) / 32767.0f;
    right[static_cast<std::size_t>(i)] = static_cast<float>(buf[static_cast<std::size_t>(idx * 2 + 1)]) / 32767.0f;
  }
}

std::optional<TapeCore::Frames> TapeCore::capture(double from, double to) const {
  if (!reviewing || !buf || cap <= 0) return std::nullopt;
  const std::int64_t far = std::min({cap, total, frameOffset(from)});
  // Swapped bounds collapse here: nearEnd becomes far, the count is 0 and nothing is returned.
  const std::int64_t nearEnd = std::max<std::int64_t>(std::min(far, frameOffset(to)), 0);
  const std::int64_t count = far - nearEnd;
  // At 48000 Hz the limit is 2400 frames: 2400 are refused, 2401 are returned.
  if (count <= truncSat(sampleRate) / 20) return std::nullopt;
  Frames f;
  copyFrames(total - far, count, f.left, f.right);
  return f;
}

std::vector<TapeCore::NoteEvent> TapeCore::notes(double from, double to) const {
  std::vector<NoteEvent> out;
  if (!trackNotes) return out;
  const std::int64_t d = std::min({cap, total, frameOffset(from)});
  const std::int64_t start = total - d;
  const std::int64_t end = total - std::max<std::int64_t>(std::min(d, frameOffset(to)), 0);
  if (noteRing.empty()) return out;
  const auto len = static_cast<std::int64_t>(noteRing.size());
  for (std::int64_t i = 0; i < len; ++i) {
    // Starting at noteWrite and wrapping visits each slot once; marks come out in that ring order,
    // not sorted by frame.
    const Note& n = noteRing[static_cast<std::size_t>(positiveMod(noteWrite + i, len))];
    if (n.midi >= 0 && start <= n.frame && n.frame <= end)
      out.push_back(NoteEvent{static_cast<double>(n.frame - start) / sampleRate, n.midi, n.on});
  }
  return out;
}

std::vector<float> TapeCore::peaks(std::int64_t n, double from, double to) const {
  std::vector<float> out;
  if (n <= 0 || cap <= 0) return out;
  out.assign(static_cast<std::size_t>(n), 0.0f);
  const auto len = static_cast<std::int64_t>(peakRing.size());
  if (len == 0 || peakStride <= 0) return out;  // no peak list to read: silence
  const std::int64_t avail = std::min(cap, total);
  const std::int64_t g = total / peakStride;
  const std::int64_t have = std::min(len, avail / peakStride);
  const std::int64_t oldest = std::max<std::int64_t>(g - have, 0);
  const double stride = static_cast<double>(peakStride);
  const std::int64_t first = std::max(oldest, g - truncSat(std::max(from, 0.0) * sampleRate / stride));
  // The span is at least one peak wide, so every output value below has a peak to read.
  const std::int64_t last = std::max(first + 1, g - truncSat(std::max(to, 0.0) * sampleRate / stride));
  const std::int64_t span = last - first;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t w0 = span * i / n;
    // Each output takes the maximum of its own group: 10 peaks into 4 values group as 0-1, 2-4,
    // 5-6, 7-9. With more values than peaks the w0 + 1 bound repeats peaks instead of leaving
    // empty groups.
    const std::int64_t w1 = std::max(w0 + 1, span * (i + 1) / n);
    float v = 0.0f;
    for (std::int64_t w = w0; w < w1; ++w)
      v = std::max(v, peakRing[static_cast<std::size_t>(positiveMod(first + w, len))]);
    out[static_cast<std::size_t>(i)] = v;
  }
  return out;
}

std::optional<TapeCore::Drain> TapeCore::framesSince(std::int64_t mark) const {
  if (!buf || cap <= 0) return std::nullopt;
  const std::int64_t margin = truncSat(sampleRate) / 10;
  const std::int64_t end = total - margin;
  // A mark that fell too far behind jumps forward, skipping the lost frames: total 100000, cap
  // 50000 and margin 4800 with mark 0 give frames 54800 up to 95200.
  const std::int64_t from = std::max(mark, total + margin - cap);
  const std::int64_t count = end - from;
  if (count <= 0) return std::nullopt;
  Drain d;
  copyFrames(from, count, d.left, d.right);
  // The end is exclusive, so passing it back continues without a gap or a repeated frame.
  d.mark = end;
  return d;
}

}  // namespace k72

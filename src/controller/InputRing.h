// The engine backend's input ring: the played input as stereo frames, written by the device's thread and read
// by the unit's input pull, without locks; it counts the frames lost at either end for the status strip.
// Inside a host nothing fills it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace k72 {

class InputRing {
 public:
  static constexpr std::size_t capacity = 16384;              // samples
  static constexpr std::size_t frameCapacity = capacity / 2;  // stereo frames

  InputRing() = default;
  InputRing(const InputRing&) = delete;
  InputRing& operator=(const InputRing&) = delete;

  // Writer: appends `frames` frames (`right` may be null: mono input is both sides). What does not fit is
  // dropped and counted as an overrun; the first write primes the ring.
  void write(const float* left, const float* right, std::size_t frames) {
    const std::int64_t h = head_.load(std::memory_order_relaxed);
    const std::int64_t t = tail_.load(std::memory_order_acquire);
    const auto room = static_cast<std::size_t>(static_cast<std::int64_t>(frameCapacity) - (h - t));
    const std::size_t fit = std::min(frames, room);
    for (std::size_t i = 0; i < fit; ++i) {
      const auto at = static_cast<std::size_t>(h + static_cast<std::int64_t>(i)) % frameCapacity * 2;
      buffer_[at] = left[i];
      buffer_[at + 1] = right != nullptr ? right[i] : left[i];
    }
    head_.store(h + static_cast<std::int64_t>(fit), std::memory_order_release);
    if (fit < frames) overruns_.fetch_add(static_cast<std::int64_t>(frames - fit), std::memory_order_relaxed);
    primed_.store(true, std::memory_order_relaxed);
  }

  // Reader: takes `frames` frames into `left` and `right`. Frames the writer has not delivered read as
  // silence and, once the ring is primed, count as underruns.
  void read(float* left, float* right, std::size_t frames) {
    const std::int64_t t = tail_.load(std::memory_order_relaxed);
    const std::int64_t h = head_.load(std::memory_order_acquire);
    const std::size_t got = std::min(frames, static_cast<std::size_t>(h - t));
    for (std::size_t i = 0; i < got; ++i) {
      const auto at = static_cast<std::size_t>(t + static_cast<std::int64_t>(i)) % frameCapacity * 2;
      left[i] = buffer_[at];
      right[i] = buffer_[at + 1];
    }
    std::fill(left + got, left + frames, 0.0f);
    std::fill(right + got, right + frames, 0.0f);
    tail_.store(t + static_cast<std::int64_t>(got), std::memory_order_release);
    if (got < frames && primed_.load(std::memory_order_relaxed))
      underruns_.fetch_add(static_cast<std::int64_t>(frames - got), std::memory_order_relaxed);
  }

  // Frames written and not yet read.
  std::size_t available() const {
    return static_cast<std::size_t>(head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire));
  }
  bool primed() const { return primed_.load(std::memory_order_relaxed); }
  // Frames lost because the reader found the ring short, or the writer found it full (any thread).
  std::int64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
  std::int64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }

 private:
  std::vector<float> buffer_ = std::vector<float>(capacity, 0.0f);
  std::atomic<std::int64_t> head_{0};  // frames ever written
  std::atomic<std::int64_t> tail_{0};  // frames ever read
  std::atomic<bool> primed_{false};
  std::atomic<std::int64_t> underruns_{0};
  std::atomic<std::int64_t> overruns_{0};
};

}  // namespace k72

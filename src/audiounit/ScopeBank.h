// The scope ring: the last 4096 output samples (left channel) and their rate, written by the render
// thread and read by the spectrum scope on the main thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

namespace k72 {

class ScopeBank final {
 public:
  static constexpr std::int64_t size = 4096;
  static constexpr std::int64_t mask = size - 1;

  ScopeBank() = default;
  ScopeBank(const ScopeBank&) = delete;
  ScopeBank& operator=(const ScopeBank&) = delete;

  // Appends `count` samples (one render call's left channel) and remembers `sampleRate` when it is
  // above 0. A count of 0 or below writes nothing. Real-time safe: no allocation, no lock.
  void write(const float* samples, std::int64_t count, float sampleRate);

  // Fills `into` with the newest into.size() samples, oldest first (zeros where nothing was written
  // yet). A request for 0 or more than 4096 samples leaves `into` unchanged. A read that overlaps a
  // write may mix samples of two render calls.
  void read(std::span<float> into) const;

  // Samples ever written.
  std::int64_t head() const { return head_.load(std::memory_order_acquire); }
  // The rate of the latest block, in Hz (48000 until a block says otherwise).
  float sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

 private:
  // Sample number k lies at index k & mask. Each entry is a relaxed atomic so the unlocked
  // reader never races in the language's sense; on this machine that is a plain store.
  std::array<std::atomic<float>, size> buffer_{};
  std::atomic<std::int64_t> head_{0};
  std::atomic<float> sampleRate_{48000.0f};
};

}  // namespace k72

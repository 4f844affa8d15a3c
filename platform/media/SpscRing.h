// A fixed-size, lock-free queue between exactly one producer thread and one consumer thread: what the
// device and MIDI threads hand to the audio thread, and the audio thread to the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace media {

// Holds up to `capacity` items. Neither side allocates, locks or waits: push fails when full, pop when empty.
template <typename T>
class SpscRing {
 public:
  explicit SpscRing(std::size_t capacity) : size_(capacity + 1), items_(std::make_unique<T[]>(capacity + 1)) {}
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  // Producer side. False (and nothing queued) when the ring is full.
  bool push(const T& item) {
    const std::size_t w = write_.load(std::memory_order_relaxed);
    const std::size_t next = w + 1 == size_ ? 0 : w + 1;
    if (next == read_.load(std::memory_order_acquire)) return false;
    items_[w] = item;
    write_.store(next, std::memory_order_release);
    return true;
  }
  // Consumer side. False when the ring is empty.
  bool pop(T& out) {
    const std::size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return false;
    out = items_[r];
    read_.store(r + 1 == size_ ? 0 : r + 1, std::memory_order_release);
    return true;
  }
  // Consumer side: the oldest item without taking it, or null when empty.
  const T* peek() const {
    const std::size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return nullptr;
    return &items_[r];
  }
  // Either side: how many items wait (a snapshot).
  std::size_t size() const {
    const std::size_t w = write_.load(std::memory_order_acquire);
    const std::size_t r = read_.load(std::memory_order_acquire);
    return w >= r ? w - r : w + size_ - r;
  }
  std::size_t capacity() const { return size_ - 1; }

 private:
  const std::size_t size_;
  std::unique_ptr<T[]> items_;
  std::atomic<std::size_t> write_{0};
  std::atomic<std::size_t> read_{0};
};

}  // namespace media

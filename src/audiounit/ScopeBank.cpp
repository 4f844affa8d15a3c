// Ring writes and newest-n reads of the scope.
#include "src/audiounit/ScopeBank.h"

#include <algorithm>

namespace k72 {

void ScopeBank::write(const float* samples, std::int64_t count, float sampleRate) {
  if (sampleRate > 0.0f) sampleRate_.store(sampleRate, std::memory_order_relaxed);
  if (count <= 0 || samples == nullptr) return;
  const std::int64_t head = head_.load(std::memory_order_relaxed);
  // A block longer than the ring leaves only its last 4096 samples, each at the index of its
  // running number; copying just those gives the same ring as copying the whole block.
  const std::int64_t skip = std::max<std::int64_t>(count - size, 0);
  for (std::int64_t i = skip; i < count; ++i)
    buffer_[static_cast<std::size_t>((head + i) & mask)].store(samples[i], std::memory_order_relaxed);
  head_.store(head + count, std::memory_order_release);
}

void ScopeBank::read(std::span<float> into) const {
  const auto n = static_cast<std::int64_t>(into.size());
  if (n == 0 || n > size) return;
  const std::int64_t head = head_.load(std::memory_order_acquire);
  for (std::int64_t i = 0; i < n; ++i)
    into[static_cast<std::size_t>(i)] =
        buffer_[static_cast<std::size_t>((head - n + i) & mask)].load(std::memory_order_relaxed);
}

}  // namespace k72

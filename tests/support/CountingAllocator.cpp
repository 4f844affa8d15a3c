// Replaces the global operator new/delete with counting versions for the test binaries.
#include "tests/support/CountingAllocator.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Keeps running totals for the whole process that the replaced operators feed through countedAlloc
// and countedFree. The held bytes are followed whether or not a counter is armed, so freeing a
// block allocated before arming still balances; just the allocation count depends on arming. An
// AllocationCounter stores the totals at its construction and reports differences from them.
std::atomic<int> gArmed{0};
std::atomic<std::uint64_t> gCount{0};
std::atomic<std::uint64_t> gHeld{0};  // bytes held, as the allocator counts them
std::atomic<std::uint64_t> gPeak{0};  // the most held at once since the last counter was armed

void noteHeld(std::uint64_t held) {
  std::uint64_t peak = gPeak.load(std::memory_order_relaxed);
  // A failed exchange reloads `peak`, so the loop ends once another thread has stored a value at
  // least as high.
  while (held > peak && !gPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
  }
}

void countedFree(void* p) {
  // The size has to be read while the block is still allocated.
  if (p != nullptr) gHeld.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

void* countedAlloc(std::size_t size, std::size_t align) {
  // Counted before the memory is requested, so a failed attempt counts too.
  if (gArmed.load(std::memory_order_relaxed) > 0) gCount.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which operator new would report as out of memory.
  if (size == 0) size = 1;
  void* p = nullptr;
  if (align > alignof(std::max_align_t)) {
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    std::size_t rounded = (size + align - 1) / align * align;
    p = std::aligned_alloc(align, rounded);
  } else {
    p = std::malloc(size);
  }
  if (p != nullptr) {
    const std::uint64_t bytes = malloc_usable_size(p);
    // fetch_add returns the total before the addition, hence the second `+ bytes`.
    noteHeld(gHeld.fetch_add(bytes, std::memory_order_relaxed) + bytes);
  }
  return p;
}
}  // namespace

namespace k72test {
AllocationCounter::AllocationCounter() : start_(gCount.load()), heldAtStart_(gHeld.load()) {
  // Drops any peak reached before arming.
  gPeak.store(heldAtStart_);
  gArmed.fetch_add(1);
}
AllocationCounter::~AllocationCounter() { gArmed.fetch_sub(1); }
std::uint64_t AllocationCounter::count() const { return gCount.load() - start_; }
std::uint64_t AllocationCounter::peakBytes() const {
  const std::uint64_t peak = gPeak.load();
  return peak > heldAtStart_ ? peak - heldAtStart_ : 0;
}
}  // namespace k72test

void* operator new(std::size_t size) {
  if (void* p = countedAlloc(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t al) {
  if (void* p = countedAlloc(size, static_cast<std::size_t>(al))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t al) { return operator new(size, al); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }

// Counts heap allocations made while armed, so tests can prove a real-time path allocates nothing, and follows the
// memory held, so tests can bound what a piece of work keeps.
#pragma once

#include <cstdint>

namespace k72test {

// Allocations (operator new, any thread) counted while at least one AllocationCounter is armed.
class AllocationCounter {
 public:
  AllocationCounter();   // arms
  ~AllocationCounter();  // disarms
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // Allocations seen since this counter was armed.
  std::uint64_t count() const;
  // The most bytes (through operator new, any thread) held at once since this counter was armed, beyond what was
  // held then. One counter at a time.
  std::uint64_t peakBytes() const;

 private:
  std::uint64_t start_;
  std::uint64_t heldAtStart_;
};

}  // namespace k72test

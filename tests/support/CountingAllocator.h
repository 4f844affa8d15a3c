// Counts heap allocations made while armed, so tests can prove a real-time path allocates nothing.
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

 private:
  std::uint64_t start_;
};

}  // namespace k72test

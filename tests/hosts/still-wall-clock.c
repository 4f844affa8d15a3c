/* A wall clock that stands still, preloaded into a host process so that what a plug-in seeds from the wall clock
   (the interface's random draws) repeats from run to run. It answers for the C++ library's
   std::chrono::system_clock::now(), whose time point is one 64-bit count of nanoseconds returned in a register. */
#include <stdint.h>

__attribute__((visibility("default"))) int64_t _ZNSt6chrono3_V212system_clock3nowEv(void) {
  return K72_STILL_WALL_CLOCK;
}

// The queue that runs a strum's later plucks, which tests replace with a manual one.
#pragma once

#include "platform/foundation/Executor.h"
#include "platform/ui/Environment.h"

namespace k72 {

// The executor of the dock's delayed plucks: the process's main queue unless a view above sets another.
struct GuitarQueueKey {
  using Value = fnd::Executor*;
  static fnd::Executor* defaultValue();
};

}  // namespace k72

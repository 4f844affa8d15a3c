// The default queue of the dock's delayed plucks.
#include "src/ui/guitar/GuitarQueue.h"

#include "platform/foundation/Queues.h"

namespace k72 {

fnd::Executor* GuitarQueueKey::defaultValue() { return &fnd::mainQueue(); }

}  // namespace k72

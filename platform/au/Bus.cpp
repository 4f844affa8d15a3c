// Buses and bus arrays.
#include "platform/au/Bus.h"

#include "platform/au/Status.h"

namespace au {

namespace {
// Both the Bus constructor and setFormat pass through this check, so a Bus that exists holds a
// valid format.
void requireValid(const AudioFormat& format) {
  if (!format.isValid()) throw Error(status::formatNotSupported, "unsupported bus format");
}
}  // namespace

Bus::Bus(const AudioFormat& format) : format_(format) { requireValid(format); }

void Bus::setFormat(const AudioFormat& format) {
  // Must come before the assignment, or a throw would leave the bad format in place.
  requireValid(format);
  format_ = format;
}

BusArray::BusArray(std::vector<std::shared_ptr<Bus>> busses) : busses_(std::move(busses)) {}

Bus* BusArray::at(std::size_t index) const { return index < busses_.size() ? busses_[index].get() : nullptr; }

}  // namespace au

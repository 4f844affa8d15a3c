// Audio buses of a plug-in and the arrays it hands to hosts.
#pragma once

#include "platform/au/AudioFormat.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace au {

// One input or output connection point with its format.
class Bus {
 public:
  // Throws Error(formatNotSupported) for an invalid format.
  explicit Bus(const AudioFormat& format);

  const AudioFormat& format() const { return format_; }
  // Throws Error(formatNotSupported) for an invalid format; the old format stays.
  void setFormat(const AudioFormat& format);

 private:
  AudioFormat format_;
};

// The input or output buses of a unit, in index order.
class BusArray {
 public:
  explicit BusArray(std::vector<std::shared_ptr<Bus>> busses);

  std::size_t count() const { return busses_.size(); }
  // The bus at index, or null past the end.
  Bus* at(std::size_t index) const;

 private:
  std::vector<std::shared_ptr<Bus>> busses_;
};

}  // namespace au

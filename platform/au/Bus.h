// Audio buses of a plug-in and the arrays it hands to hosts.
#pragma once

#include "platform/au/AudioFormat.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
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

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 private:
  AudioFormat format_;
  std::string name_;
};

enum class BusType { input, output };

// The input or output buses of a unit, in index order.
class BusArray {
 public:
  BusArray(BusType type, std::vector<std::shared_ptr<Bus>> busses);

  BusType busType() const { return type_; }
  std::size_t count() const { return busses_.size(); }
  // The bus at index, or null past the end.
  Bus* at(std::size_t index) const;

 private:
  BusType type_;
  std::vector<std::shared_ptr<Bus>> busses_;
};

}  // namespace au

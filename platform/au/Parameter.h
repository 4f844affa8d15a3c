// Host-visible parameters and the tree that routes their values to and from the unit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace au {

using ParameterAddress = std::uint64_t;

enum class ParameterUnit { generic, indexed, boolean, decibels, hertz, seconds };

namespace parameterFlag {
inline constexpr std::uint32_t readable = 1u << 0;
inline constexpr std::uint32_t writable = 1u << 1;
}  // namespace parameterFlag

// A parameter's description; its value lives in the unit and is reached through the tree.
struct Parameter {
  std::string identifier;
  std::string name;
  ParameterAddress address = 0;
  float minValue = 0.0f;
  float maxValue = 1.0f;
  ParameterUnit unit = ParameterUnit::generic;
  std::vector<std::string> valueStrings;
  std::uint32_t flags = parameterFlag::readable | parameterFlag::writable;
};

// The unit's parameters. A set value goes to the value observer, a read asks the value provider;
// both are installed once by the unit and may be called from any thread.
class ParameterTree {
 public:
  using ValueObserver = std::function<void(const Parameter&, float)>;
  using ValueProvider = std::function<float(const Parameter&)>;

  explicit ParameterTree(std::vector<Parameter> parameters);

  // The parameter at address, or null.
  const Parameter* parameter(ParameterAddress address) const;

  void setValueObserver(ValueObserver observer) { observer_ = std::move(observer); }
  void setValueProvider(ValueProvider provider) { provider_ = std::move(provider); }

  // Hands value to the observer; false (nothing called) for an unknown address.
  bool setValue(ParameterAddress address, float value) const;
  // The provider's value; 0 for an unknown address or without a provider.
  float value(ParameterAddress address) const;

 private:
  std::vector<Parameter> parameters_;
  ValueObserver observer_;
  ValueProvider provider_;
};

}  // namespace au

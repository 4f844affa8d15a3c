// Parameter lookup and value routing.
#include "platform/au/Parameter.h"

namespace au {

// Finds parameters by address and routes their values through the observer and provider, storing
// none itself.
ParameterTree::ParameterTree(std::vector<Parameter> parameters) : parameters_(std::move(parameters)) {}

const Parameter* ParameterTree::parameter(ParameterAddress address) const {
  // A linear scan, so with duplicate addresses the first one wins.
  for (const Parameter& p : parameters_)
    if (p.address == address) return &p;
  return nullptr;
}

bool ParameterTree::setValue(ParameterAddress address, float value) const {
  const Parameter* p = parameter(address);
  if (p == nullptr) return false;
  // The value is passed on without clamping to the parameter's range, and a known address returns
  // true even with no observer.
  if (observer_) observer_(*p, value);
  return true;
}

float ParameterTree::value(ParameterAddress address) const {
  const Parameter* p = parameter(address);
  if (p == nullptr || !provider_) return 0.0f;
  return provider_(*p);
}

}  // namespace au

// The saved state of a unit: a dictionary of keys to bytes, flags, integers, numbers or text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace au {

using Bytes = std::vector<std::uint8_t>;
using StateValue = std::variant<Bytes, bool, std::int64_t, double, std::string>;
using StateDict = std::map<std::string, StateValue>;

// The bytes under key, or null when the key is missing or holds another type.
const Bytes* bytesValue(const StateDict& state, const std::string& key);
// The flag under key, or nothing when the key is missing or holds another type.
std::optional<bool> boolValue(const StateDict& state, const std::string& key);

Bytes bytesFrom(const std::string& text);

}  // namespace au

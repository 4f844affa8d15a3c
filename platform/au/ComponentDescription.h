// Identity of a plug-in: four-character type, subtype and manufacturer codes.
#pragma once

#include <cstdint>
#include <string>

namespace au {

using FourCharCode = std::uint32_t;

// The code of a four-letter literal, first letter in the high byte: fourCC("aumu").
constexpr FourCharCode fourCC(const char (&s)[5]) {
  return (FourCharCode(std::uint8_t(s[0])) << 24) | (FourCharCode(std::uint8_t(s[1])) << 16) |
         (FourCharCode(std::uint8_t(s[2])) << 8) | FourCharCode(std::uint8_t(s[3]));
}

// The four letters of a code, for messages and logs.
std::string fourCCString(FourCharCode code);

namespace componentType {
inline constexpr FourCharCode effect = fourCC("aufx");
inline constexpr FourCharCode musicDevice = fourCC("aumu");
inline constexpr FourCharCode musicEffect = fourCC("aumf");
}  // namespace componentType

struct ComponentDescription {
  FourCharCode componentType = 0;
  FourCharCode componentSubType = 0;
  FourCharCode componentManufacturer = 0;

  bool operator==(const ComponentDescription&) const = default;
};

}  // namespace au

// The amp's eight knob keys and the fields they name, shared by the record and its JSON form.
#pragma once

#include "src/rig/Rig.h"

#include <string_view>

namespace k72 {

struct AmpField {
  std::string_view key;
  double AmpConfig::*field;
};

inline constexpr AmpField ampFields[] = {
    {"volume", &AmpConfig::volume},       {"treble", &AmpConfig::treble}, {"bass", &AmpConfig::bass},
    {"reverb", &AmpConfig::reverb},       {"dwell", &AmpConfig::dwell},   {"speed", &AmpConfig::speed},
    {"intensity", &AmpConfig::intensity}, {"master", &AmpConfig::master},
};

// The field of that knob key (compared case-sensitively), else null.
constexpr double AmpConfig::*ampField(std::string_view key) {
  for (const auto& f : ampFields)
    if (f.key == key) return f.field;
  return nullptr;
}

}  // namespace k72

// The thirteen pedal kinds and their fixed tables: model codes, names, knob labels, default knobs.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace k72 {

// Raw values are what rigs store in JSON and what the parameter block packs into the board order.
enum class PedalKind : int {
  comp = 0,
  drive = 1,
  fuzz = 2,
  chorus = 3,
  delay = 4,
  looper = 5,
  quartz = 6,
  springs = 7,
  caravan = 8,
  lighthouse = 9,
  hourglass = 10,
  wireless = 11,
  reverb = 12,
};

inline constexpr int pedalKindCount = 13;

// Every kind in raw order.
inline constexpr std::array<PedalKind, pedalKindCount> allPedalKinds = {
    PedalKind::comp,      PedalKind::drive,    PedalKind::fuzz,    PedalKind::chorus,  PedalKind::delay,
    PedalKind::looper,    PedalKind::quartz,   PedalKind::springs, PedalKind::caravan, PedalKind::lighthouse,
    PedalKind::hourglass, PedalKind::wireless, PedalKind::reverb,
};

constexpr int rawValue(PedalKind kind) { return static_cast<int>(kind); }

// The kind with that raw value; none outside 0...12.
constexpr std::optional<PedalKind> pedalKindFromRaw(int raw) {
  if (raw < 0 || raw >= pedalKindCount) return std::nullopt;
  return static_cast<PedalKind>(raw);
}

std::string_view modelCode(PedalKind kind);  // "CP-1" … "RV-1"
std::string_view modelName(PedalKind kind);  // "COMPRESSOR" … "REVERB"

// The labels of the knobs shown on the pedal.
std::span<const std::string_view> knobLabels(PedalKind kind);

// The default knob values, one per knob; the list may be longer than the labels: the extra values
// are hidden knobs set by the kind's own face or by the controller (looper tempo, count-in, tempo
// follows the loop; the Quartz week pattern; the Hot Springs temperature; the reverb mode).
std::span<const double> defaultKnobs(PedalKind kind);

}  // namespace k72

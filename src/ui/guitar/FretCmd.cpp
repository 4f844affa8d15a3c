// Barre voicings of the held chord and the note names.
#include "src/ui/guitar/FretCmd.h"

#include <algorithm>

namespace k72 {

namespace {

constexpr std::array<int, 6> kEMajor = {0, 2, 2, 1, 0, 0};
constexpr std::array<int, 6> kEMinor = {0, 2, 2, 0, 0, 0};
constexpr std::array<int, 6> kAMajor = {-1, 0, 2, 2, 2, 0};
constexpr std::array<int, 6> kAMinor = {-1, 0, 2, 2, 1, 0};

int mod12(int v) { return ((v % 12) + 12) % 12; }

}  // namespace

const std::array<std::string, 12> noteNames = {"C",       "C\u266F", "D",       "D\u266F", "E",       "F",
                                               "F\u266F", "G",       "G\u266F", "A",       "A\u266F", "B"};

const std::string& noteName(int pitch) { return noteNames[static_cast<std::size_t>(mod12(pitch))]; }

std::array<int, 6> ChordSpec::frets(int zone) const {
  // The barre fret at which each shape's root string gives the chord's root.
  const int eBase = mod12(pc - 4);
  const int aBase = mod12(pc - 9);
  const bool eLower = eBase < aBase;
  zone = std::clamp(zone, 0, 2);
  const bool useE = zone == 1 ? !eLower : eLower;
  int base = useE ? eBase : aBase;
  if (zone == 2) base += 12;
  const auto& shape = useE ? (minor ? kEMinor : kEMajor) : (minor ? kAMinor : kAMajor);
  std::array<int, 6> out{};
  for (std::size_t i = 0; i < 6; ++i) out[i] = shape[i] < 0 ? -1 : base + shape[i];
  return out;
}

}  // namespace k72

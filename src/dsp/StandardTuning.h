// The strings' standard tuning: the open MIDI note of each string of the guitar and of the bass.
#pragma once

#include <array>

namespace k72 {

// Lowest string first: E A D G B E on the guitar, E A D G on the bass.
inline constexpr std::array<int, 6> kGuitarTuning = {40, 45, 50, 55, 59, 64};
inline constexpr std::array<int, 4> kBassTuning = {28, 33, 38, 43};

}  // namespace k72

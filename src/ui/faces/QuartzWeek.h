// The quartz pedal's week pattern: seven day bits (bit 0 Sunday to bit 6 Saturday) stored in knob 4 as
// pattern / 127, and the edits the face's day and plate buttons make to it.
#pragma once

#include <array>
#include <string_view>

namespace k72::QuartzWeek {

inline constexpr std::array<std::string_view, 7> dayNames{"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// The knob value that stores `pattern`.
inline double knobValue(int pattern) { return double(pattern & 127) / 127.0; }
inline bool isActive(int pattern, int day) { return day >= 0 && day < 7 && ((pattern >> day) & 1) != 0; }
inline int toggled(int pattern, int day) { return day >= 0 && day < 7 ? (pattern ^ (1 << day)) & 127 : pattern & 127; }
// Every active day one day earlier, Sunday to Saturday.
inline int rotatedBack(int w) { return ((w >> 1) | (w << 6)) & 127; }
// Every active day one day later, Saturday to Sunday.
inline int rotatedForward(int w) { return ((w << 1) | (w >> 6)) & 127; }
inline int inverted(int w) { return (127 - (w & 127)) & 127; }

}  // namespace k72::QuartzWeek

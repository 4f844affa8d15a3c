// The names recordings, takes and parts are given: app tag, cleaned name, tempo and time stamp.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace k72 {

// Room left within the 200-byte names of the shelf for a number (" 2") and an extension (".wav").
inline constexpr std::size_t kMaxRecordingNameBytes = 180;

// "<app> <NAME>[ <tempo>BPM] <yyMMdd-HHmmss>": the name upper-cased, with everything but
// letters, marks, digits, blanks and tabs removed and trimmed ("TAKE" when nothing is left),
// and the date in local time. An over-long name is cut on a character boundary so that the whole
// is at most kMaxRecordingNameBytes, the tempo and time stamp kept. Safe on any thread.
std::string recordingName(std::string_view app, std::string_view name, std::optional<int> tempo,
                          std::chrono::system_clock::time_point date);

}  // namespace k72

// The names recordings, takes and parts are given: app tag, cleaned name, tempo and time stamp.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace k72 {

// "<app> <NAME>[ <tempo>BPM] <yyMMdd-HHmmss>": the name upper-cased, with everything but
// letters, marks, digits, blanks and tabs removed and trimmed ("TAKE" when nothing is left),
// and the date in local time. Safe on any thread.
std::string recordingName(std::string_view app, std::string_view name, std::optional<int> tempo,
                          std::chrono::system_clock::time_point date);

}  // namespace k72

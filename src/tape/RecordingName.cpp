// Recording names: the cleaned, upper-cased name between the app tag and the time stamp.
#include "src/tape/RecordingName.h"

#include <glib.h>

#include <ctime>

#include "platform/foundation/Files.h"

namespace k72 {

namespace {

bool isBlank(gunichar c) { return c == '\t' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR; }

bool isKept(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return isBlank(c);
  }
}

// The name upper-cased with only letters, marks, digits, blanks and tabs kept, trimmed of blanks.
std::string cleanedName(std::string_view name) {
  const std::string owned(name);  // a view may carry no data at all; GLib wants a real string
  gchar* valid = g_utf8_make_valid(owned.c_str(), static_cast<gssize>(owned.size()));
  gchar* upper = g_utf8_strup(valid, -1);
  g_free(valid);
  std::u32string kept;
  for (const gchar* p = upper; *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (isKept(c)) kept.push_back(c);
  }
  g_free(upper);
  std::size_t first = 0, last = kept.size();
  while (first < last && isBlank(kept[first])) ++first;
  while (last > first && isBlank(kept[last - 1])) --last;
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    char buf[6];
    out.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(kept[i], buf)));
  }
  return out;
}

}  // namespace

std::string recordingName(std::string_view app, std::string_view name, std::optional<int> tempo,
                          std::chrono::system_clock::time_point date) {
  std::string cleaned = cleanedName(name);
  if (cleaned.empty()) cleaned = "TAKE";
  std::string suffix;
  if (tempo) suffix += " " + std::to_string(*tempo) + "BPM";
  const std::time_t t = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  char stamp[32] = "";
  if (::localtime_r(&t, &local)) std::strftime(stamp, sizeof stamp, "%y%m%d-%H%M%S", &local);
  return fnd::fitFileName(std::string(app) + " " + cleaned, suffix + " " + stamp, kMaxRecordingNameBytes);
}

}  // namespace k72

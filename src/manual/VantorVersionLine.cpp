// The version line's texts, from the constants that CMake writes into VantorBuild.h.
#include "src/manual/VantorVersionLine.h"

#include <glib.h>

#include "src/manual/VantorBuild.h"

namespace k72 {

// An empty part still leaves its word in place: "1.2" with an empty build number gives "VERSION
// 1.2 · BUILD ?".
std::string VantorVersionLine::versionText(std::string_view shortVersion, std::string_view buildNumber) {
  auto part = [](std::string_view v) { return v.empty() ? std::string("?") : std::string(v); };
  return "VERSION " + part(shortVersion) + " · BUILD " + part(buildNumber);
}

const std::string& VantorVersionLine::versionText() {
  // Built on the first call, with initialization that is thread-safe in C++, so the returned
  // reference stays good until the process ends.
  static const std::string text = versionText(build::shortVersion, build::buildNumber);
  return text;
}

std::string VantorVersionLine::text(std::string_view plate, std::string_view version) {
  return std::string(plate) + " · " + std::string(version);
}

std::string VantorVersionLine::accessibilityLabel(std::string_view plate, std::string_view version) {
  // The length is passed because a string_view need not end in a zero byte. GLib returns a newly
  // allocated string, which must be copied into the result before g_free releases it. The plate
  // keeps its own letter case.
  gchar* lower = g_utf8_strdown(version.data(), static_cast<gssize>(version.size()));
  std::string out = std::string(plate) + ", " + (lower ? lower : "");
  g_free(lower);
  return out;
}

std::string VantorVersionLine::text() const { return text(plate, versionText()); }

std::string VantorVersionLine::accessibilityLabel() const { return accessibilityLabel(plate, versionText()); }

}  // namespace k72

// The version line at the foot of the field manual: the product plate, the version and the build.
#pragma once

#include <string>
#include <string_view>

namespace k72 {

struct VantorVersionLine {
  std::string plate;  // the product plate as the pages show it, e.g. "K-72"

  // "VERSION <short version> · BUILD <build number>" of this build, made once; each part "?" when the
  // build does not carry it.
  static const std::string& versionText();
  // The same text for the given parts; an empty part shows as "?".
  static std::string versionText(std::string_view shortVersion, std::string_view buildNumber);

  // "<plate> · <version text>"
  std::string text() const;
  // "<plate>, <version text in lower case>"
  std::string accessibilityLabel() const;

  static std::string text(std::string_view plate, std::string_view versionText);
  static std::string accessibilityLabel(std::string_view plate, std::string_view versionText);
};

}  // namespace k72

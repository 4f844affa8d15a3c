// The version line at the foot of the manual.
#include "src/manual/VantorVersionLine.h"

#include <gtest/gtest.h>

namespace k72 {
namespace {

// The spoken label lowers the version text and puts a comma after the plate, while the drawn line
// uses a dot. An empty version or build becomes a question mark, but an empty plate leaves its
// separator in place.
TEST(VersionLine, ReadsPlateVersionAndBuild) {
  const std::string version = VantorVersionLine::versionText("1.2", "34");
  EXPECT_EQ(version, "VERSION 1.2 · BUILD 34");
  EXPECT_EQ(VantorVersionLine::text("K-72", version), "K-72 · VERSION 1.2 · BUILD 34");
  EXPECT_EQ(VantorVersionLine::accessibilityLabel("K-72", version), "K-72, version 1.2 · build 34");
  EXPECT_EQ(VantorVersionLine::text("", version), " · VERSION 1.2 · BUILD 34");
  EXPECT_EQ(VantorVersionLine::accessibilityLabel("", version).substr(0, 2), ", ");
  EXPECT_EQ(VantorVersionLine::versionText("", ""), "VERSION ? · BUILD ?");
}

// The values come from the build, so only the shape is checked. Equal addresses show that one
// stored string is returned each time.
TEST(VersionLine, ThisBuildCarriesTheProjectVersion) {
  const std::string& text = VantorVersionLine::versionText();
  EXPECT_EQ(text.rfind("VERSION ", 0), 0u);
  EXPECT_EQ(text.find("VERSION ?"), std::string::npos);  // CMake always knows the project's version
  EXPECT_NE(text.find(" · BUILD "), std::string::npos);
  EXPECT_EQ(&VantorVersionLine::versionText(), &text);  // made once
  EXPECT_EQ(VantorVersionLine{"K-72"}.text(), "K-72 · " + text);
}

}  // namespace
}  // namespace k72

// The version lines of a build made from a tree without git (an archive): the build number is unknown
// and shows as "?", while the project's version, which CMake always knows, still shows.
#include <gtest/gtest.h>

#include "src/manual/VantorBuild.h"
#include "src/manual/VantorVersionLine.h"

namespace k72 {
namespace {

TEST(VersionFallback, ATreeWithoutGitShowsAnUnknownBuild) {
  EXPECT_EQ(build::shortVersion, K72_PROJECT_VERSION);
  EXPECT_EQ(build::buildNumber, "");
  EXPECT_EQ(VantorVersionLine::versionText(), "VERSION " K72_PROJECT_VERSION " · BUILD ?");
  const VantorVersionLine line{"K-72"};
  EXPECT_EQ(line.text(), "K-72 · VERSION " K72_PROJECT_VERSION " · BUILD ?");
  EXPECT_EQ(line.accessibilityLabel(), "K-72, version " K72_PROJECT_VERSION " · build ?");
}

}  // namespace
}  // namespace k72

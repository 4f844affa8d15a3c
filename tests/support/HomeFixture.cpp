// A test fixture with a private home folder for each test.
#include "tests/support/HomeFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace k72test {

namespace fs = std::filesystem;

// Gives a test its own folder on disk: set-up creates it and publishes its path in K72_HOME, the
// helpers fill it, and tear-down deletes it.
void HomeFixture::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "k72-home-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path; on failure the
  // assertion returns with home still empty, which TearDown checks.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  home = pattern;
  ::setenv("K72_HOME", home.c_str(), 1);
  ::unsetenv("K72_CLOUD");
}

void HomeFixture::TearDown() {
  if (home.empty()) return;
  std::error_code ec;
  // The error_code overload keeps a failed delete from throwing.
  fs::remove_all(home, ec);
}

fs::path HomeFixture::makeCloud() const {
  fs::create_directory(home / "Cloud");
  fs::permissions(home / "Cloud", fs::perms::owner_all);
  return home / "Cloud";
}

void HomeFixture::write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string HomeFixture::read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace k72test

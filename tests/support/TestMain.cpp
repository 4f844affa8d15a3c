// The main of every test binary: gives the tests a private home before anything runs, so no test
// reads or writes the user's folders, whether it is run by CTest or by hand.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void privateFolder(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::create_directories(p, ec);
  ::chmod(p.c_str(), 0700);
}

// HOME, the XDG folders and the resources path, under "test-home/<binary>" beside the binary.
void usePrivateHome(const char* argv0) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exe = fs::weakly_canonical(fs::path(argv0), ec);
  if (ec || exe.empty()) exe = fs::current_path() / "test";
  const fs::path home = exe.parent_path() / "test-home" / exe.filename();
  privateFolder(home);
  privateFolder(home / ".config");
  privateFolder(home / ".local" / "share");
  privateFolder(home / "run");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  ::setenv("K72_RESOURCES", K72_SOURCE_RESOURCES, 0);
}

}  // namespace

int main(int argc, char** argv) {
  usePrivateHome(argv[0]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

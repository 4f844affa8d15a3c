// Files renamed into place are followed by a sync of their folder, so that they survive a power cut.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>

#include "platform/foundation/Files.h"
#include "tests/platform/foundation/TempFolder.h"

namespace {

std::mutex syncedMutex;
std::set<std::pair<dev_t, ino_t>> syncedFolders;  // the folders fsync was called on

std::pair<dev_t, ino_t> idOf(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return {st.st_dev, st.st_ino};
}

bool wasSynced(const std::filesystem::path& folder) {
  std::lock_guard lock(syncedMutex);
  return syncedFolders.count(idOf(folder)) > 0;
}

void forgetSyncs() {
  std::lock_guard lock(syncedMutex);
  syncedFolders.clear();
}

}  // namespace

// Every fsync() of this test program passes through here; folders are noted.
extern "C" int fsync(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::lock_guard lock(syncedMutex);
    syncedFolders.insert({st.st_dev, st.st_ino});
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

TEST(FolderSync, FilesRenamedIntoPlaceSyncTheirFolder) {
  fndtest::TempFolder dir;
  std::filesystem::create_directory(dir / "saved");
  std::filesystem::create_directory(dir / "moved");
  forgetSyncs();
  ASSERT_TRUE(fnd::writeFileAtomically(dir / "saved" / "rig.json", "{}"));
  EXPECT_TRUE(wasSynced(dir / "saved"));
  EXPECT_FALSE(wasSynced(dir / "moved"));

  std::ofstream(dir / "staged") << "x";
  ASSERT_TRUE(fnd::renameNoReplace(dir / "staged", dir / "moved" / "kept"));
  EXPECT_TRUE(wasSynced(dir / "moved"));
}

}  // namespace

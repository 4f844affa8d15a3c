// Private folders, capped reads, writes that never replace by surprise, and the folder layout.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"
#include "tests/platform/foundation/TempFolder.h"

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Sets an environment variable for one scope and restores the old value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Files, PrivateFoldersAreMade0700AndOpenOnesRefused) {
  fndtest::TempFolder dir;
  EXPECT_TRUE(fnd::makePrivateFolder(dir / "a/b/c"));
  EXPECT_EQ(modeOf(dir / "a"), 0700u);
  EXPECT_EQ(modeOf(dir / "a/b/c"), 0700u);
  EXPECT_TRUE(fnd::isTrustedFolder(dir / "a/b/c"));

  ::chmod((dir / "a/b/c").c_str(), 0777);
  EXPECT_FALSE(fnd::makePrivateFolder(dir / "a/b/c"));
  EXPECT_FALSE(fnd::isTrustedFolder(dir / "a/b/c"));
  std::ofstream(dir / "plain") << "x";
  EXPECT_FALSE(fnd::makePrivateFolder(dir / "plain"));
  EXPECT_FALSE(fnd::isTrustedFolder(dir / "missing"));
}

TEST(Files, ReadsAreCappedAndOnlyOfRegularFiles) {
  fndtest::TempFolder dir;
  std::ofstream(dir / "f") << "hello";
  EXPECT_EQ(fnd::readFile(dir / "f", 5), "hello");
  EXPECT_FALSE(fnd::readFile(dir / "f", 4));
  EXPECT_FALSE(fnd::readFile(dir.path(), 1 << 20));
  EXPECT_FALSE(fnd::readFile(dir / "missing", 1 << 20));
  // A pipe with no writer is refused at once instead of waiting for one.
  ASSERT_EQ(::mkfifo((dir / "pipe.rig.json").c_str(), 0600), 0);
  EXPECT_FALSE(fnd::readFile(dir / "pipe.rig.json", 1 << 20));
}

TEST(Files, AtomicWritesReplaceOnlyWhenAsked) {
  fndtest::TempFolder dir;
  const auto f = dir / "out.txt";
  EXPECT_TRUE(fnd::writeFileAtomically(f, "one", false));
  EXPECT_FALSE(fnd::writeFileAtomically(f, "two", false));
  EXPECT_EQ(fnd::readFile(f, 100), "one");
  EXPECT_TRUE(fnd::writeFileAtomically(f, "three"));
  EXPECT_EQ(fnd::readFile(f, 100), "three");
  EXPECT_EQ(modeOf(f), 0600u);
  EXPECT_FALSE(fnd::writeFileAtomically(dir / "no/such/folder/x", "y"));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);  // no temporaries left behind
}

TEST(Paths, OneVariableMovesEveryFolderAndTheCloudMustExist) {
  fndtest::TempFolder dir;
  ScopedEnv home("K72_HOME", dir.path().string());
  const auto p = fnd::Paths::current();
  EXPECT_EQ(p.documents, dir / "Documents");
  EXPECT_EQ(p.config, dir / "config");

  EXPECT_FALSE(fnd::cloudContainer());
  fs::create_directories(dir / "Cloud");
  ::chmod((dir / "Cloud").c_str(), 0700);
  EXPECT_EQ(fnd::cloudContainer(), dir / "Cloud");

  auto docs = fnd::documentsFolder();
  ASSERT_TRUE(docs);
  EXPECT_EQ(modeOf(*docs), 0700u);

  auto irs = fnd::appGroupIRsFolder();
  ASSERT_TRUE(irs);
  EXPECT_EQ(irs->filename(), "IRs");
  fs::create_directories(*irs);
  ::chmod(irs->c_str(), 0777);
  EXPECT_FALSE(fnd::appGroupIRsFolder());  // nothing is read from a folder others can write
}

TEST(Paths, BundleFindsResourcesByNameAndExtension) {
  fndtest::TempFolder dir;
  std::ofstream(dir / "Cab.wav") << "x";
  fnd::Bundle b(dir.path());
  EXPECT_EQ(b.url("Cab", "wav"), dir / "Cab.wav");
  EXPECT_FALSE(b.url("Cab", "aif"));
  EXPECT_FALSE(b.url("../Cab", "wav"));
  ScopedEnv res("K72_RESOURCES", dir.path().string());
  EXPECT_EQ(fnd::Bundle::main().folder(), dir.path());
}

}  // namespace

// Private folders, capped reads, writes that never replace by surprise, and the folder layout.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <unistd.h>

#include <fstream>

#include "platform/foundation/Log.h"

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

TEST(Files, OnlyFoldersOfOthersOrOpenToEveryoneAreRefused) {
  fndtest::TempFolder dir;
  struct Case {
    mode_t mode;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {0700, std::nullopt},           {0750, std::nullopt},
      {0770, std::nullopt},           {0775, std::nullopt},  // what mkdir gives under umask 002
      {01777, std::nullopt},  // everyone may write, but the sticky bit keeps their files apart
      {0777, "writable by everyone"}, {0707, "writable by everyone"},
  };
  for (const Case& k : cases) {
    const fs::path f = dir / ("mode" + std::to_string(k.mode));
    fs::create_directory(f);
    ::chmod(f.c_str(), k.mode);
    EXPECT_EQ(fnd::folderRefusal(f), k.refusal) << std::oct << k.mode;
    EXPECT_EQ(fnd::isTrustedFolder(f), !k.refusal) << std::oct << k.mode;
    EXPECT_EQ(fnd::makePrivateFolder(f), !k.refusal) << std::oct << k.mode;
  }
  EXPECT_EQ(fnd::folderRefusal(dir / "missing"), "missing");
  std::ofstream(dir / "plain") << "x";
  EXPECT_EQ(fnd::folderRefusal(dir / "plain"), "not a folder");
  std::string why;
  EXPECT_FALSE(fnd::makePrivateFolder(dir / "plain", &why));
  EXPECT_EQ(why, "not a folder");

  if (::getuid() == 0) {  // only root can give a folder away
    fs::create_directory(dir / "theirs");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(fnd::folderRefusal(dir / "theirs"), "owned by another user");
  }
}

TEST(Files, LongNamesAreCutOnCharactersAndKeepTheirSuffix) {
  const std::string e = "\xc3\xa9";        // é, two bytes
  const std::string accent = "e\xcc\x81";  // e and a combining acute accent
  struct Case {
    std::string stem, suffix;
    std::size_t max;
    std::string expected;
  };
  const Case cases[] = {
      {"SHORT", ".rig.json", 255, "SHORT.rig.json"},
      {"ABCDEF", ".x", 6, "ABCD.x"},
      {"AB" + e + e, ".x", 6, "AB" + e + ".x"},  // never half a character
      {"AB" + accent, ".x", 6, "AB.x"},          // nor a letter without its accent
      {"AB  CD", ".x", 6, "AB.x"},               // no blanks left dangling
      {"ABC", ".toolong", 4, ".toolong"},        // the suffix stays whole
  };
  for (const Case& k : cases) EXPECT_EQ(fnd::fitFileName(k.stem, k.suffix, k.max), k.expected) << k.stem;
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

  // The temporary name never needs more room than the final one: the longest name a folder holds
  // is written as well as a short one.
  const fs::path longest = dir / (std::string(fnd::kMaxFileNameBytes - 5, 'L') + ".json");
  EXPECT_TRUE(fnd::writeFileAtomically(longest, "long"));
  EXPECT_EQ(fnd::readFile(longest, 100), "long");
  EXPECT_TRUE(fnd::writeFileAtomically(dir / "x", "short"));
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

TEST(Paths, TheUsersOwnFoldersAreUsedWhateverTheirGroupBits) {
  fndtest::TempFolder dir;
  ScopedEnv home("K72_HOME", dir.path().string());
  fnd::MemoryLog log;
  const auto p = fnd::Paths::current();
  fs::create_directories(p.documents);
  ::chmod(p.documents.c_str(), 0775);
  EXPECT_EQ(fnd::documentsFolder(log), p.documents);
  fs::create_directories(p.appGroup / "IRs");
  ::chmod((p.appGroup / "IRs").c_str(), 0775);
  EXPECT_EQ(fnd::appGroupIRsFolder(log), p.appGroup / "IRs");
  EXPECT_TRUE(log.lines().empty());

  // A refusal is one line naming the folder and the reason.
  ::chmod((p.appGroup / "IRs").c_str(), 0777);
  EXPECT_FALSE(fnd::appGroupIRsFolder(log));
  ::chmod(p.documents.c_str(), 0777);
  EXPECT_FALSE(fnd::documentsFolder(log));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "K72EVT folder refused: " + (p.appGroup / "IRs").string() + " (writable by everyone)",
                             "K72EVT folder refused: " + p.documents.string() + " (writable by everyone)",
                         }));
}

TEST(Paths, TheDefaultCloudIsMadeOnFirstUseAndAConfiguredOneMustBeUsable) {
  fndtest::TempFolder dir;
  ::unsetenv("K72_HOME");
  ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  ::unsetenv("K72_CLOUD");
  fnd::MemoryLog log;
  const fs::path cloud = dir / "data" / "k72" / "cloud";
  EXPECT_EQ(fnd::Paths::current().cloud, cloud);
  EXPECT_EQ(fnd::cloudContainer(log), cloud);
  EXPECT_EQ(modeOf(cloud), 0700u);

  {
    ScopedEnv configured("K72_CLOUD", (dir / "synced").string());
    EXPECT_FALSE(fnd::cloudContainer(log));  // a configured folder is never made here
    EXPECT_FALSE(fs::exists(dir / "synced"));
    EXPECT_TRUE(log.lines().empty());
    fs::create_directory(dir / "synced");
    ::chmod((dir / "synced").c_str(), 0770);
    EXPECT_EQ(fnd::cloudContainer(log), dir / "synced");
    ::chmod((dir / "synced").c_str(), 0777);
    EXPECT_FALSE(fnd::cloudContainer(log));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"K72EVT folder refused: " + (dir / "synced").string() +
                                                    " (writable by everyone)"});
  }
}

// Without HOME (a host started outside a login) the folders follow the account's home folder, not
// a temporary one that is emptied at the next boot.
TEST(Paths, WithoutHomeTheAccountsHomeFolderIsUsed) {
  struct passwd* account = ::getpwuid(::getuid());
  ASSERT_TRUE(account && account->pw_dir && account->pw_dir[0] == '/');
  const fs::path accountHome = account->pw_dir;
  // Each variable is saved by its scope and restored at the end, then cleared for this test.
  ScopedEnv root("K72_HOME", "");
  ::unsetenv("K72_HOME");
  ScopedEnv cloud("K72_CLOUD", "");
  ::unsetenv("K72_CLOUD");
  ScopedEnv home("HOME", "");
  ::unsetenv("HOME");
  ScopedEnv data("XDG_DATA_HOME", "");
  ::unsetenv("XDG_DATA_HOME");
  ScopedEnv config("XDG_CONFIG_HOME", "relative/not/allowed");
  const fnd::Paths paths = fnd::Paths::current();
  EXPECT_EQ(paths.documents, accountHome / ".local/share/k72/Documents");
  EXPECT_EQ(paths.cloud, accountHome / ".local/share/k72/cloud");
  EXPECT_EQ(paths.config, accountHome / ".config/k72");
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

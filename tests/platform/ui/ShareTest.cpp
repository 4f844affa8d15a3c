// Sharing: file URIs, what the sharer opens and copies, a detached launch without a shell, the share link and
// the window's clipboard.
#include "platform/ui/Share.h"

#include "platform/ui/Focus.h"
#include "platform/ui/Primitives.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace ui {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder on disk, removed again afterwards. The process id in its name
// keeps test programs running at the same time out of each other's files.
class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("k72-share-" + std::to_string(::getpid()));
    // Process ids are reused, so a run that ended early may have left a folder of the same name.
    fs::remove_all(root_);
    fs::create_directories(root_ / "Takes");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path touch(const fs::path& p) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(p) << "x";
    return p;
  }
  // Waits up to five seconds for `p` to exist (a detached program runs on its own time).
  static bool appears(const fs::path& p) {
    for (int i = 0; i < 500; ++i) {
      if (fs::exists(p)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  fs::path root_;
};

TEST(FileUri, EncodesEveryByteOutsideTheUnreservedSetAndTheSlash) {
  struct Case {
    const char* path;
    const char* uri;
  };
  // Encoding goes byte by byte: the two UTF-8 bytes of ü become %C3%BC, while the slash, dot,
  // dash, underscore and tilde stay. The last case shows that dot segments are resolved first, so
  // x/../y becomes y.
  const Case cases[] = {
      {"/tmp/take.wav", "file:///tmp/take.wav"},
      {"/tmp/My Take #2 (50%).wav", "file:///tmp/My%20Take%20%232%20%2850%25%29.wav"},
      {"/tmp/a?b&c=d;e", "file:///tmp/a%3Fb%26c%3Dd%3Be"},
      {"/tmp/t\xC3\xBCr-1_~.aif", "file:///tmp/t%C3%BCr-1_~.aif"},
      {"/tmp/x/../y/./z", "file:///tmp/y/z"},
  };
  for (const Case& c : cases) EXPECT_EQ(fileUri(c.path), c.uri) << c.path;
  // A relative path is taken from the current directory, since a file URI needs an absolute one.
  EXPECT_EQ(fileUri("rel"), fileUri(fs::current_path() / "rel"));
}

TEST_F(ShareTest, OpensTheFolderOfAFileOrTheFolderItselfAndCopiesTheUri) {
  std::vector<std::vector<std::string>> launched;
  std::vector<std::string> copied;
  // This launcher only records its arguments and reports success, so no program is started.
  Sharer sharer([&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return true;
  });
  auto copy = [&](const std::string& text) { copied.push_back(text); };
  // The name is full of shell syntax on purpose. The file is really created, because sharing a
  // missing one fails.
  fs::path take = touch(root_ / "Takes" / "$(rm -rf ~); take.wav");
  EXPECT_TRUE(sharer.share(take, copy));
  EXPECT_TRUE(sharer.share(root_ / "Takes", copy));
  ASSERT_EQ(launched.size(), 2u);
  // The name travels as one argument, untouched: there is no shell to read it.
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", (root_ / "Takes").string()}));
  // Sharing the file opens its parent and sharing the folder opens the folder itself, so both
  // launches have the same arguments.
  EXPECT_EQ(launched[1], (std::vector<std::string>{"xdg-open", (root_ / "Takes").string()}));
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0], fileUri(take));
  // In the file name $ becomes %24, the brackets %28 and %29, the space %20 and the semicolon %3B,
  // while the dash and tilde stay.
  EXPECT_NE(copied[0].find("%24%28rm%20-rf%20~%29%3B%20take.wav"), std::string::npos);

  // Nothing to share: no launch, nothing copied. A launcher that fails is a failed share.
  EXPECT_FALSE(sharer.share(root_ / "missing.wav", copy));
  EXPECT_EQ(launched.size(), 2u);
  EXPECT_EQ(copied.size(), 2u);
  Sharer failing([](const std::vector<std::string>&) { return false; });
  EXPECT_FALSE(failing.share(take));
}

TEST_F(ShareTest, ALaunchRunsTheProgramWithItsArgumentsAsGivenAndNoShell) {
  // A shell would split this at the semicolon and run a second command that creates "injected".
  // Passed as one argument, it is just a file name.
  fs::path odd = root_ / "a; touch injected";
  ASSERT_TRUE(launchDetached({"touch", odd.string()}));
  EXPECT_TRUE(appears(odd));
  // Leaves time for such a second command to finish, as a check made at once could miss its file.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(root_ / "injected"));
  // A relative name would be created in the working directory, so that is checked as well as the
  // test folder.
  EXPECT_FALSE(fs::exists("injected"));

  // A program that cannot be started is reported to the caller, even though the launch is
  // detached.
  EXPECT_FALSE(launchDetached({"k72-no-such-program"}));
  EXPECT_FALSE(launchDetached({(root_ / "Takes").string()}));  // not executable
  EXPECT_FALSE(launchDetached({}));
}

TEST_F(ShareTest, AShareLinkSharesItsItemThroughTheEnvironmentsSharer) {
  fs::path take = touch(root_ / "Takes" / "take.wav");
  auto launched = std::make_shared<std::vector<std::string>>();
  auto sharer = std::make_shared<const Sharer>([launched](const std::vector<std::string>& argv) {
    *launched = argv;
    return true;
  });
  // The recording sharer is put in the environment, so the tap reaches it and starts no real
  // program.
  Harness h(View(ShareLink{take, Symbol("square.and.arrow.up")}).environment<SharerKey>(sharer), {100, 100});
  h.tap(Query::symbol("square.and.arrow.up"));
  EXPECT_EQ(*launched, (std::vector<std::string>{"xdg-open", (root_ / "Takes").string()}));
  // The test passes no copy function, so the link itself must have put the URI on the window's
  // clipboard.
  EXPECT_EQ(h.runtime().focus().clipboard().text(), fileUri(take));
}

}  // namespace
}  // namespace ui

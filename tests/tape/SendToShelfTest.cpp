// Sending takes to the shelf: the answers, what lies on the shelf afterwards, and what is left alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "src/tape/VantorTake.h"
#include "tests/tape/TapeFixture.h"

namespace {

namespace fs = std::filesystem;
using k72::VantorLibrary;
using k72::VantorTake;
using ::testing::ElementsAre;

// The tests send one take folder of two small files to the shelf, compare the answer text, then
// read back what lies in the app's TAKES folder there. Both send helpers end in the callback form
// of sendToShelf, whose answers arrive while the test thread drains the main queue. A send needs
// two things first, a cloud container and an app name, and the fixture clears the name before each
// test, so the tests set up what they rely on.
constexpr const char* kSent = "ON THE LIBRARY — FIND IT IN P-3";
constexpr const char* kAlready = "ALREADY ON THE SHELF";
constexpr const char* kFailed = "COULD NOT SEND THAT TAKE";

class SendToShelfTest : public k72test::TapeFixture {
 protected:
  void SetUp() override {
    TapeFixture::SetUp();
    takeFolder = home / "Documents" / "Takes" / "K-72 BLUE 240105-140309";
    write(takeFolder / "audio.wav", "RIFF-audio");
    write(takeFolder / "rig.rig.json", "{\"name\":\"BLUE\"}");
  }
  // K-72 is fixed in this path, so it matches only after setAppName("K-72").
  fs::path shelfTake() const { return shelf() / "K-72" / "TAKES" / takeFolder.filename(); }
  // Loads the folder afresh on each call, so it reflects files changed since. The result is
  // dereferenced unchecked: the folder must still hold an audio, notes or rig file.
  VantorTake take() const { return *VantorTake::load(takeFolder); }

  // Sends `count` takes at once and waits for their answers, checking each comes on this thread.
  std::vector<std::string> send(const std::vector<VantorTake>& takes) {
    std::vector<std::string> answers;
    const auto self = std::this_thread::get_id();
    for (const auto& t : takes)
      VantorTake::sendToShelf(t, [&, self](std::string a) {
        EXPECT_EQ(std::this_thread::get_id(), self);
        answers.push_back(std::move(a));
      });
    waitFor(answers, takes.size());
    // A further short drain gives a surplus answer the chance to arrive, so a callback that runs
    // twice fails the count below.
    fnd::mainQueue().waitAndDrain(0.01);
    EXPECT_EQ(answers.size(), takes.size());
    return answers;
  }
  std::string send(const VantorTake& t) {
    auto answers = send(std::vector<VantorTake>{t});
    return answers.empty() ? "" : answers.front();
  }

  fs::path takeFolder;
};

TEST_F(SendToShelfTest, WithoutAnAppNameNothingIsTouched) {
  // The container exists here, so the empty app name alone accounts for the refusal.
  makeCloud();
  EXPECT_EQ(send(take()), "THIS APP HAS NO NAME ON THE SHELF");
  EXPECT_THAT(names(home / "Cloud"), ::testing::IsEmpty());
}

TEST_F(SendToShelfTest, WithoutAContainerTheCloudIsOutOfReach) {
  VantorLibrary::setAppName("K-72");
  EXPECT_EQ(send(take()), "ICLOUD IS OUT OF REACH");
}

TEST_F(SendToShelfTest, ATakeIsSentOnceUntilItsSizesChange) {
  makeCloud();
  VantorLibrary::setAppName("K-72");
  EXPECT_EQ(send(take()), kSent);
  EXPECT_EQ(read(shelfTake() / "audio.wav"), "RIFF-audio");
  EXPECT_EQ(read(shelfTake() / "rig.rig.json"), "{\"name\":\"BLUE\"}");
  EXPECT_EQ(send(take()), kAlready);

  // Both texts are 10 bytes long, and the comparison goes by size, not by content.
  write(takeFolder / "audio.wav", "RIFF-AUDIO");  // same size: counts as unchanged
  EXPECT_EQ(send(take()), kAlready);

  write(takeFolder / "audio.wav", "RIFF-longer-audio");
  // With the rig file gone, a copy merged into the old folder would still show rig.rig.json on the
  // shelf.
  fs::remove(takeFolder / "rig.rig.json");
  EXPECT_EQ(send(take()), kSent);
  EXPECT_THAT(names(shelfTake()), ElementsAre("audio.wav"));  // the whole copy was replaced
  EXPECT_EQ(read(shelfTake() / "audio.wav"), "RIFF-longer-audio");
  EXPECT_THAT(names(shelf() / "K-72" / "TAKES"), ElementsAre(takeFolder.filename().string()));
  EXPECT_EQ(read(takeFolder / "audio.wav"), "RIFF-longer-audio");  // the take itself is only read
}

TEST_F(SendToShelfTest, AStaleStagingFolderIsClearedAndNeverListed) {
  makeCloud();
  VantorLibrary::setAppName("K-72");
  const fs::path takes = shelf() / "K-72" / "TAKES";
  write(takes / (".publishing " + takeFolder.filename().string()) / "audio.wav", "half");
  EXPECT_EQ(send(take()), kSent);
  // names() lists dot entries too, so this also shows that the staging folder is gone.
  EXPECT_THAT(names(takes), ElementsAre(takeFolder.filename().string()));
  ASSERT_EQ(VantorTake::list(takes, "K-72").size(), 1u);
}

TEST_F(SendToShelfTest, TwoSendsAtOnceCopyOnce) {
  makeCloud();
  VantorLibrary::setAppName("K-72");
  // The answers keep the order of the sends: the second one finds the finished copy of the first.
  EXPECT_THAT(send({take(), take()}), ElementsAre(kSent, kAlready));
  EXPECT_THAT(names(shelf() / "K-72" / "TAKES"), ElementsAre(takeFolder.filename().string()));
}

TEST_F(SendToShelfTest, TakesThatCannotBeCopiedLeaveTheShelfCopy) {
  makeCloud();
  VantorLibrary::setAppName("K-72");
  ASSERT_EQ(send(take()), kSent);
  // Kept from before the folder is emptied, because take() needs a folder that still loads.
  const VantorTake sent = take();

  // A link inside the take is never followed: the copy fails and the earlier copy stays.
  write(takeFolder / "audio.wav", "RIFF-changed-audio");
  // The audio grew from 10 to 18 bytes, so the send cannot end early as already on the shelf and
  // has to try the copy.
  fs::create_symlink("/etc/hostname", takeFolder / "cover.png");
  EXPECT_EQ(send(take()), kFailed);
  EXPECT_EQ(read(shelfTake() / "audio.wav"), "RIFF-audio");
  EXPECT_THAT(names(shelf() / "K-72" / "TAKES"), ElementsAre(takeFolder.filename().string()));

  fs::remove_all(takeFolder);
  fs::create_directories(takeFolder);
  write(takeFolder / ".DS_Store", "x");
  EXPECT_EQ(send(sent), kFailed);  // nothing but dot entries
  fs::remove_all(takeFolder);
  EXPECT_EQ(send(sent), kFailed);  // gone
  EXPECT_EQ(read(shelfTake() / "audio.wav"), "RIFF-audio");
}

}  // namespace

// The shared shelf: free names, filing, the missing container, failed copies and name cleaning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "src/tape/VantorLibrary.h"
#include "tests/tape/TapeFixture.h"

namespace {

namespace fs = std::filesystem;

using k72::VantorLibrary;
using Shelf = k72::VantorLibrary::Shelf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Filing copies a file or folder into a named folder of the shared shelf under a cleaned, free
// name and answers with a text. The tests compare that text and then list the shelf, using a
// helper that also shows dot entries, so hidden leftovers count as well. Choosing a free name and
// cleaning a name are also tested directly, the cleaning without any home folder. Filing needs
// makeCloud() first; without it the container is out of reach.
class VantorLibraryTest : public k72test::TapeFixture {
 protected:
  // Files `source`; the answer.
  std::string file(const fs::path& source, Shelf shelf, std::optional<std::string> name = std::nullopt) {
    // With no name given, the copy takes the source's own file name, as the chain and kit tests
    // rely on.
    return VantorLibrary::file(source, shelf, std::move(name));
  }
};

TEST_F(VantorLibraryTest, FilingOneNameThreeTimesNumbersTheCopies) {
  makeCloud();
  write(home / "part.tmp", "RIFF-part");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(file(home / "part.tmp", Shelf::sounds, "PART.wav"), "FILED ON SOUNDS");
  // The list is sorted by bytes, and a blank comes before a dot, so "PART 2.wav" precedes
  // "PART.wav".
  EXPECT_THAT(names(shelf() / "SOUNDS"), ElementsAre("PART 2.wav", "PART 3.wav", "PART.wav"));
  EXPECT_EQ(read(shelf() / "SOUNDS" / "PART 3.wav"), "RIFF-part");
  EXPECT_EQ(read(home / "part.tmp"), "RIFF-part");  // the source stays where it is
}

TEST_F(VantorLibraryTest, FreeNamesSplitOnlyTheLastExtension) {
  const fs::path folder = home / "shelf";
  struct Case {
    std::vector<std::string> taken;
    std::string name;
    std::string expected;
  };
  // Numbers start at 2 and climb to the first free one, placed before the last extension only:
  // with PART.wav and PART 2.wav taken, the result is PART 3.wav, while a name ending in .rig.json
  // gets its number between the two parts.
  const Case cases[] = {
      {{}, "NOTES", "NOTES"},
      {{"NOTES"}, "NOTES", "NOTES 2"},
      {{"NOTES", "NOTES 2", "NOTES 3"}, "NOTES", "NOTES 4"},
      {{"K-72 MY RIG RIG.rig.json"}, "K-72 MY RIG RIG.rig.json", "K-72 MY RIG RIG.rig 2.json"},
      {{"PART.wav", "PART 2.wav"}, "PART.wav", "PART 3.wav"},
  };
  for (const auto& c : cases) {
    // The folder is emptied for each case, so names taken by an earlier one cannot push the number
    // up.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& t : c.taken) write(folder / t, "x");
    EXPECT_EQ(VantorLibrary::uniqueURL(folder, c.name), folder / c.expected) << c.name;
  }
  // Cleaning comes first: the leading dots go and the slash becomes a dash, so "../.." turns into
  // "-..". Nothing is left of "...", and so there is no URL.
  EXPECT_EQ(VantorLibrary::uniqueURL(folder, "../.."), folder / "-..");
  EXPECT_EQ(VantorLibrary::uniqueURL(folder, "..."), std::nullopt);
}

TEST_F(VantorLibraryTest, WithoutAContainerNothingIsCreated) {
  write(home / "part.wav", "x");
  EXPECT_EQ(file(home / "part.wav", Shelf::sounds), "ICLOUD IS OUT OF REACH");
  // Asking for the shelf must not create the container itself, or a missing cloud would look
  // present the next time.
  EXPECT_FALSE(fs::exists(home / "Cloud"));
  EXPECT_EQ(VantorLibrary::containerURL(), std::nullopt);
}

TEST_F(VantorLibraryTest, AMissingSourceFailsAndLeavesTheShelfFolder) {
  makeCloud();
  EXPECT_EQ(file(home / "gone.wav", Shelf::sounds), "COULD NOT FILE IT ON SOUNDS");
  // Checked on its own because names() gives an empty list for a missing folder too.
  EXPECT_TRUE(fs::is_directory(shelf() / "SOUNDS"));
  EXPECT_THAT(names(shelf() / "SOUNDS"), IsEmpty());
}

TEST_F(VantorLibraryTest, ChainsLandWhereTheRigImportLooks) {
  makeCloud();
  write(home / "K-72 CRUNCH RIG.rig.json", "{}");
  EXPECT_EQ(file(home / "K-72 CRUNCH RIG.rig.json", Shelf::chains), "FILED ON CHAINS");
  EXPECT_TRUE(fs::is_regular_file(shelf() / "CHAINS" / "K-72 CRUNCH RIG.rig.json"));
}

TEST_F(VantorLibraryTest, ACopyThatFailsMidwayLeavesNothingBehind) {
  makeCloud();
  // A folder whose last entry is a symbolic link: the copy gets through two files, then refuses
  // to follow the link.
  write(home / "kit" / "a.wav", "aaaa");
  write(home / "kit" / "b.wav", "bbbb");
  fs::create_symlink("/etc/hostname", home / "kit" / "z.wav");
  EXPECT_EQ(file(home / "kit", Shelf::sounds), "COULD NOT FILE IT ON SOUNDS");
  EXPECT_THAT(names(shelf() / "SOUNDS"), IsEmpty());

  // A link given as the source itself is not followed either.
  fs::create_symlink(home / "kit" / "a.wav", home / "link.wav");
  // The link points to a readable regular file, so the refusal is due to the link and not to its
  // target.
  EXPECT_EQ(file(home / "link.wav", Shelf::sounds), "COULD NOT FILE IT ON SOUNDS");
  EXPECT_THAT(names(shelf() / "SOUNDS"), IsEmpty());

  // Without the link the folder is filed whole.
  fs::remove(home / "kit" / "z.wav");
  // The name is still "kit" and not "kit 2", since the failed attempt left nothing that takes it.
  EXPECT_EQ(file(home / "kit", Shelf::sounds), "FILED ON SOUNDS");
  EXPECT_EQ(read(shelf() / "SOUNDS" / "kit" / "b.wav"), "bbbb");
}

TEST_F(VantorLibraryTest, NamesFromOutsideStayInsideTheShelf) {
  makeCloud();
  write(home / "part.wav", "x");
  // Leading dots are dropped and each slash becomes a dash: "../../escape.wav" ends as
  // "-..-escape.wav", a single path component.
  EXPECT_EQ(file(home / "part.wav", Shelf::sounds, "../../escape.wav"), "FILED ON SOUNDS");
  EXPECT_THAT(names(shelf()), ElementsAre("SOUNDS"));
  EXPECT_THAT(names(shelf() / "SOUNDS"), ElementsAre("-..-escape.wav"));
  // A given name that cleans to nothing fails the filing; it does not fall back to the source's
  // name.
  EXPECT_EQ(file(home / "part.wav", Shelf::sounds, "..."), "COULD NOT FILE IT ON SOUNDS");
}

TEST_F(VantorLibraryTest, TheAppFolderNeedsANameAndAContainer) {
  EXPECT_EQ(VantorLibrary::appFolderURL(), std::nullopt);
  makeCloud();
  EXPECT_EQ(VantorLibrary::appFolderURL(), std::nullopt);  // no name in this build
  EXPECT_FALSE(fs::exists(home / "Cloud" / "Documents"));  // the container was not asked for

  VantorLibrary::setAppName("K-72");
  EXPECT_EQ(VantorLibrary::appFolderURL(), shelf() / "K-72");
  EXPECT_TRUE(fs::is_directory(shelf() / "K-72"));

  // The app name is cleaned like a file name, so its slashes cannot lead out of the shelf.
  VantorLibrary::setAppName("../../K-72");
  EXPECT_EQ(VantorLibrary::appFolderURL(), shelf() / "-..-K-72");
}

TEST(VantorLibraryNames, CleaningMakesOnePathComponent) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Tabs and line breaks become blanks, while other control characters and invalid UTF-8 bytes
  // vanish. Dots and blanks at the front go in any mix, so " . .x " gives "x". The explicit
  // lengths keep the NUL inside its string, which would otherwise end at "nul".
  const Case cases[] = {
      {"K-72 BLUE 240105-140309", "K-72 BLUE 240105-140309"},
      {"AC/DC RIG.rig.json", "AC-DC RIG.rig.json"},
      {"back\\slash", "back-slash"},
      {"..hidden", "hidden"},
      {" . .x ", "x"},
      {"tab\there\nnew", "tab here new"},
      {std::string("bell\x07\x7f", 6), "bell"},
      {std::string("nul\0byte", 8), "nulbyte"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"bad\xff\xfeutf", "badutf"},
      {"..", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VantorLibrary::cleanName(c.in), c.out) << c.in;

  // 150 + 100 + 2 + 4 = 256 bytes. The cut has to come out of the stem, because the extension must
  // survive.
  const std::string longName = std::string(150, 'a') + std::string(100, 'e') + "\xc3\xa9" + ".wav";
  const std::string cut = VantorLibrary::cleanName(longName);
  EXPECT_LE(cut.size(), VantorLibrary::kMaxNameBytes);
  EXPECT_TRUE(cut.ends_with(".wav"));
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "\xc3\xa9";  // 300 bytes of two-byte characters
  const std::string cutWide = VantorLibrary::cleanName(wide);
  // Hitting the limit exactly with two-byte characters only means that no half character was kept.
  EXPECT_EQ(cutWide.size(), VantorLibrary::kMaxNameBytes);  // cut between characters
  EXPECT_EQ(VantorLibrary::cleanName(std::string(300, 'x')).size(), VantorLibrary::kMaxNameBytes);
}

}  // namespace

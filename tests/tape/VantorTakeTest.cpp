// Take folders and long recordings: what makes a take, its rig file and date, listing by app tag, and the tag
// itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "src/tape/VantorTake.h"
#include "tests/tape/TapeFixture.h"

namespace {

namespace fs = std::filesystem;

using k72::VantorTake;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class VantorTakeTest : public k72test::TapeFixture {
 protected:
  // Gives `path` a modification time `minutes` after a fixed moment.
  static void touch(const fs::path& path, int minutes) {
    const auto base = fs::file_time_type::clock::from_sys(
        std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2024} / 1 / 5}});
    fs::last_write_time(path, base + std::chrono::minutes(minutes));
  }
  static VantorTake::Date dateOf(const fs::path& path) {
    return std::chrono::time_point_cast<VantorTake::Date::duration>(
        std::chrono::file_clock::to_sys(fs::last_write_time(path)));
  }
  static std::vector<std::string> takeNames(const std::vector<VantorTake>& takes) {
    std::vector<std::string> out;
    for (const auto& t : takes) out.push_back(t.name);
    return out;
  }
};

TEST_F(VantorTakeTest, LoadingReadsAudioNotesAndTheBestRigFile) {
  struct Case {
    std::vector<std::string> entries;  // made in this order, each a minute later than the last
    bool isTake;
    std::string audio, notes, patch;  // entry names; empty for none
    std::string dateFrom;             // the entry whose date the take carries
  };
  const Case cases[] = {
      {{"rig.rig.json"}, true, "", "", "rig.rig.json", "rig.rig.json"},
      {{"cover.png"}, false, "", "", "", ""},
      {{}, false, "", "", "", ""},
      {{"AUDIO.WAV", "NOTES.MID"}, true, "AUDIO.WAV", "NOTES.MID", "", "NOTES.MID"},
      {{"y.m24patch", "x.rig.json"}, true, "", "", "y.m24patch", "x.rig.json"},
      {{"x.rig.json", "y.m24patch"}, true, "", "", "y.m24patch", "y.m24patch"},
      {{"b.json", "a.json", "c.w58kit"}, true, "", "", "c.w58kit", "c.w58kit"},
      {{"b.json", "a.json"}, true, "", "", "a.json", "a.json"},
      {{"audio.wav", "cover.png"}, true, "audio.wav", "", "", "cover.png"},
      {{"audio.wav", ".DS_Store", ".best.m24patch"}, true, "audio.wav", "", "", "audio.wav"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path folder = home / ("take" + std::to_string(n++));
    fs::create_directories(folder);
    int minute = 0;
    for (const auto& e : c.entries) {
      write(folder / e, "x");
      touch(folder / e, ++minute);
    }
    const auto take = VantorTake::load(folder);
    ASSERT_EQ(take.has_value(), c.isTake) << folder.filename();
    if (!take) continue;
    auto entry = [&](const std::string& e) { return e.empty() ? std::nullopt : std::optional(folder / e); };
    EXPECT_EQ(take->url, folder);
    EXPECT_EQ(take->name, folder.filename().string());
    EXPECT_EQ(take->audio, entry(c.audio)) << folder.filename();
    EXPECT_EQ(take->notes, entry(c.notes)) << folder.filename();
    EXPECT_EQ(take->patch, entry(c.patch)) << folder.filename();
    EXPECT_EQ(take->date, dateOf(folder / c.dateFrom)) << folder.filename();
  }
  write(home / "plain.wav", "x");
  EXPECT_EQ(VantorTake::load(home / "plain.wav"), std::nullopt);
  EXPECT_EQ(VantorTake::load(home / "missing"), std::nullopt);
}

// Entries that are not regular files never become the audio, notes or rig of a take: reading a pipe
// named "audio.wav" would block the listing, and a folder or a dangling link holds nothing to read.
TEST_F(VantorTakeTest, OnlyRegularFilesArePartsOfATake) {
  const fs::path folder = home / "odd";
  fs::create_directories(folder);
  ASSERT_EQ(::mkfifo((folder / "audio.wav").c_str(), 0600), 0);
  fs::create_directory(folder / "notes.mid");
  fs::create_symlink(folder / "missing.json", folder / "rig.rig.json");
  fs::create_symlink("loop.m24patch", folder / "loop.m24patch");
  EXPECT_EQ(VantorTake::load(folder), std::nullopt);

  // A link to a regular file is read through.
  write(home / "kept.json", "{}");
  fs::create_symlink(home / "kept.json", folder / "x.json");
  const auto take = VantorTake::load(folder);
  ASSERT_TRUE(take);
  EXPECT_EQ(take->audio, std::nullopt);
  EXPECT_EQ(take->notes, std::nullopt);
  EXPECT_EQ(take->patch, folder / "x.json");
}

TEST_F(VantorTakeTest, RigFilesRankBySuffix) {
  struct Case {
    const char* name;
    std::optional<int> rank;
  };
  const Case cases[] = {{"a.m24patch", 0},      {"rig.rig.json", 1},     {"kit.w58kit", 2},      {"x.json", 3},
                        {"json", std::nullopt}, {"xjson", std::nullopt}, {"a.wav", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(VantorTake::patchRank(c.name), c.rank) << c.name;
}

TEST_F(VantorTakeTest, ListingKeepsOneAppsTakesNewestFirst) {
  const fs::path takes = home / "Documents" / "Takes";
  const char* folders[] = {"K-72 OLD 240105-140309",
                           "K-72 NEW 240106-090000",
                           "T-8 BLUE 240105-140309",
                           "BLUE",
                           "K72 BLUE",
                           "-72 BLUE",
                           "K-7X BLUE",
                           ".K-72 HIDDEN 240105-140309"};
  int minute = 0;
  for (const char* f : folders) {
    write(takes / f / "audio.wav", "x");
    touch(takes / f / "audio.wav", ++minute);
  }
  touch(takes / "K-72 OLD 240105-140309" / "audio.wav", -10);
  write(takes / "K-72 SESSION 240105-140309.wav", "RIFF");  // a long recording, not a folder
  fs::create_directories(takes / "K-72 EMPTY 240105-140309");

  EXPECT_THAT(takeNames(VantorTake::list(takes, "K-72")),
              ElementsAre("K-72 NEW 240106-090000", "K-72 OLD 240105-140309"));
  EXPECT_THAT(takeNames(VantorTake::list(takes, std::nullopt)),
              ElementsAre("K-7X BLUE", "-72 BLUE", "K72 BLUE", "BLUE", "T-8 BLUE 240105-140309",
                          "K-72 NEW 240106-090000", "K-72 OLD 240105-140309"));
  EXPECT_THAT(VantorTake::list(home / "nowhere", "K-72"), IsEmpty());
}

// A long recording is a single WAV beside the take folders: listed by its tag, named by its file, dated by it, and
// its own audio. Hidden files, other kinds of file, folders, links and pipes are no recordings.
TEST_F(VantorTakeTest, LongRecordingsAreTheWavFilesBesideTheTakeFolders) {
  const fs::path takes = home / "Documents" / "Takes";
  write(takes / "K-72 BLUE 240105-140309" / "audio.wav", "x");
  const char* files[] = {"K-72 SESSION 240105-140309.wav", "K-72 SESSION 240105-150000 2.WAV",
                         "T-8 SESSION 240105-140309.wav", ".K-72 SESSION 240105-140309.wav",
                         "K-72 SESSION 240105-140309.mid"};
  int minute = 0;
  for (const char* f : files) {
    write(takes / f, "RIFF");
    touch(takes / f, ++minute);
  }
  write(home / "elsewhere.wav", "RIFF");
  fs::create_symlink(home / "elsewhere.wav", takes / "K-72 LINK 240105-140309.wav");
  ASSERT_EQ(::mkfifo((takes / "K-72 PIPE 240105-140309.wav").c_str(), 0600), 0);
  fs::create_directories(takes / "K-72 FOLDER 240105-140309.wav");

  const auto recordings = VantorTake::listLongRecordings(takes, "K-72");
  EXPECT_THAT(takeNames(recordings), ElementsAre("K-72 SESSION 240105-150000 2", "K-72 SESSION 240105-140309"));
  for (const VantorTake& r : recordings) {
    const fs::path file = takes / files[r.name.ends_with(" 2") ? 1 : 0];
    EXPECT_EQ(r.url, file);
    EXPECT_EQ(r.audio, file);
    EXPECT_EQ(r.notes, std::nullopt);
    EXPECT_EQ(r.patch, std::nullopt);
    EXPECT_EQ(r.date, dateOf(file));
    EXPECT_TRUE(r.isLongRecording());
  }
  EXPECT_THAT(takeNames(VantorTake::listLongRecordings(takes, std::nullopt)),
              ElementsAre("T-8 SESSION 240105-140309", "K-72 SESSION 240105-150000 2", "K-72 SESSION 240105-140309"));
  // The take folders list as before, without the recordings, and are no recordings themselves.
  const auto folders = VantorTake::list(takes, "K-72");
  EXPECT_THAT(takeNames(folders), ElementsAre("K-72 BLUE 240105-140309"));
  EXPECT_FALSE(folders.front().isLongRecording());
  EXPECT_THAT(VantorTake::listLongRecordings(home / "nowhere", "K-72"), IsEmpty());
}

TEST(VantorTakeNames, TheAppTagHeadsTheName) {
  struct Case {
    std::string name;
    std::optional<std::string> tag;
  };
  const Case cases[] = {
      {"K-72 BLUE 240105-140309", "K-72"},
      {"T-8 BLUE", "T-8"},
      {"P-3 x", "P-3"},
      {"K-72", std::nullopt},       // no blank
      {"K72 BLUE", std::nullopt},   // no dash
      {"72-K BLUE", std::nullopt},  // no letter first
      {"-72 BLUE", std::nullopt},
      {"K-7X BLUE", std::nullopt},           // nothing numeric last
      {"K- BLUE", std::nullopt},             // two characters
      {"K-\xc2\xb2 SQUARED", "K-\xc2\xb2"},  // a superscript two is numeric
      {"\xc3\x89-1 ACCENT", "\xc3\x89-1"},   // a letter outside ASCII
      {"K-7\xcc\x81 MARK", "K-7\xcc\x81"},   // a mark stays with the digit it follows
      {"K-\xcc\x81 MARK", std::nullopt},     // … and does not count as a character of its own
      {" K-72 LEADING", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(VantorTake::displayName(c.name), c.tag) << c.name;
}

}  // namespace

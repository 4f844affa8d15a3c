// Parts sent out as WAV files: the crate's names and failures, and the library send's private staging.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <memory>
#include <optional>

#include "platform/foundation/Paths.h"
#include "platform/media/SoundFile.h"
#include "src/audiounit/TapeCore.h"
#include "src/tape/PartExport.h"
#include "tests/tape/TapeFixture.h"

namespace {

namespace fs = std::filesystem;
using k72::PartExport;
using ::testing::ElementsAre;

// 5 January 2024 14:03:09 local time.
std::chrono::system_clock::time_point stamp() {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
  tm.tm_year = 124;
  tm.tm_mon = 0;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 3;
  tm.tm_sec = 9;
  // A negative flag lets mktime work out daylight saving itself, so the local clock time holds in
  // whatever zone the test runs.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// While it lives no file of the process may grow past `bytes`: a write beyond fails (EFBIG, the signal
// ignored) whoever runs the test, root included.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
    // code under test can report.
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops. The hard limit stays as it was, so the destructor can raise the
    // soft one again without privileges.
    const rlimit small{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    // The handler goes back last, once the old limit is in force again.
    std::signal(SIGXFSZ, handler_);
  }
  // A copy's destructor would lift the limit while the original still lived.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*handler_)(int) = nullptr;
};

// The private staging folders of library sends still in the temporary folder.
std::vector<fs::path> stagingFolders() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(fs::temp_directory_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("k72-part-")) out.push_back(it->path());
  }
  // Directory order is unspecified; sorting lets two listings be compared directly.
  std::sort(out.begin(), out.end());
  return out;
}

class PartExportTest : public k72test::TapeFixture {
 protected:
  void SetUp() override {
    TapeFixture::SetUp();
    // Library sends stage in the temporary folder: a private one, so tests running side by side do not see
    // each other's staging folders.
    if (const char* old = std::getenv("TMPDIR")) oldTmp = old;
    // The folder must exist before TMPDIR names it, because temp_directory_path reports an error
    // for a path that is not a directory.
    fs::create_directories(home / "tmp");
    ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
    tape = std::make_unique<k72::TapeCore>(240, false);
    tape->cap = 240 * 48000;
    // Two samples per frame, left and right interleaved: 240 s at 48000 frames a second, times
    // two.
    tape->buf = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(tape->cap) * 2);
    tape->total = 20 * 48000;
    // Fills the 20 recorded seconds with a repeating ramp: i = 0 gives -10000, i = 199 gives 9900,
    // and i = 200 starts again at -10000.
    for (std::int64_t i = 0; i < tape->total * 2; ++i)
      tape->buf[i] = static_cast<std::int16_t>((i % 200) * 100 - 10000);
    tape->reviewing = true;
  }
  fs::path crate() const { return home / "AppGroup" / std::string(fnd::kAppGroupId) / "Crate"; }
  // Both positions are in seconds, the larger one first, and the length is their difference:
  // send(3, 1) makes a file of 2 s, or 96000 frames. The fixed stamp gives every call the same
  // base name.
  std::string send(double from, double to) {
    return PartExport::sendToCrate(*tape, "K-72", "Blue Mood 4BARS", std::nullopt, from, to, stamp());
  }
  // Turns the callback into a return value by waiting for one answer; an empty string means none
  // came.
  std::string library(const std::string& name) {
    std::vector<std::string> answers;
    PartExport::sendToLibrary(name, std::vector<float>(4800, 0.25f), std::vector<float>(4800, -0.25f), 48000,
                              [&](std::string a) { answers.push_back(std::move(a)); });
    waitFor(answers, 1);
    return answers.empty() ? "" : answers[0];
  }
  void TearDown() override {
    // A variable that was unset before the test is removed again, not left as an empty string.
    if (oldTmp)
      ::setenv("TMPDIR", oldTmp->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    TapeFixture::TearDown();
  }
  std::unique_ptr<k72::TapeCore> tape;
  std::optional<std::string> oldTmp;
};

TEST_F(PartExportTest, SendsToTheCrateUnderTheRecordingNameAndNeverOverwrites) {
  EXPECT_EQ(send(2, 1), "SENT TO T-8 · IT IS IN T-8'S CRATE UNDER FROM K-72");
  EXPECT_EQ(send(3, 1), "SENT TO T-8 · IT IS IN T-8'S CRATE UNDER FROM K-72");  // the same second
  // The numbered file comes first because a space sorts before a dot.
  EXPECT_THAT(names(crate()),
              ElementsAre("K-72 BLUE MOOD 4BARS 240105-140309 2.wav", "K-72 BLUE MOOD 4BARS 240105-140309.wav"));
  const auto first = media::soundInfo(crate() / "K-72 BLUE MOOD 4BARS 240105-140309.wav");
  const auto second = media::soundInfo(crate() / "K-72 BLUE MOOD 4BARS 240105-140309 2.wav");
  ASSERT_TRUE(first && second);
  // The lengths tell the two sends apart: the plain name still holds the first send's single
  // second, so the second send did not replace it.
  EXPECT_EQ(first->frames, 48000);
  EXPECT_EQ(second->frames, 96000);
  EXPECT_EQ(first->channels, 2);
  EXPECT_EQ(first->sampleRate, 48000);
}

TEST_F(PartExportTest, CrateFailuresSayWhyAndLeaveNothing) {
  // 0.03 s is 1440 frames, which is refused as too short even though the tape holds sound there.
  EXPECT_EQ(send(1, 0.97), "NOTHING ON TAPE THERE");  // 30 ms
  tape->reviewing = false;
  EXPECT_EQ(send(2, 1), "NOTHING ON TAPE THERE");
  tape->reviewing = true;

  // A plain file sits where the crate folder belongs, so the folder cannot be made.
  write(crate(), "not a folder");
  EXPECT_THAT(send(2, 1), ::testing::StartsWith("COULD NOT SEND TO T-8 — "));
  fs::remove(crate());

  fs::create_directories(crate());
  // Read and execute still allow listing the folder, but no file can be created in it.
  fs::permissions(crate(), fs::perms::owner_read | fs::perms::owner_exec);
  const std::string answer = send(2, 1);
  // Write permission returns before any check, so the folder can be emptied further down whatever
  // the outcome.
  fs::permissions(crate(), fs::perms::owner_all);
  // Root is not bound by permission bits, so the send may succeed there and only other users check
  // the refusal.
  if (::geteuid() != 0) {
    EXPECT_THAT(answer, ::testing::StartsWith("COULD NOT SEND TO T-8 — "));
    EXPECT_THAT(names(crate()), ::testing::IsEmpty());  // no partial file
  }

  // A write that runs out of room part-way, as a full disk would.
  fs::remove_all(crate());
  std::string full;
  {
    // One second is 48000 stereo frames, at least 96000 bytes even at one byte a sample, so the
    // write is sure to pass 4096. The inner block lifts the limit before the results are checked.
    const FileSizeLimit limit(4096);
    full = send(2, 1);
  }
  EXPECT_EQ(full, "COULD NOT SEND TO T-8 — FILE TOO LARGE");
  EXPECT_THAT(names(crate()), ::testing::IsEmpty());  // no partial file
}

TEST_F(PartExportTest, ALibrarySendThatCannotWriteSaysSoAndLeavesNothing) {
  // With the cloud folder in place, the failure can only be about writing, not about an
  // unreachable library.
  makeCloud();
  const std::vector<fs::path> before = stagingFolders();
  std::string answer;
  {
    // The limit covers the whole process, so it also binds a write made on another thread;
    // library() waits for the answer while the limit still holds.
    const FileSizeLimit limit(4096);
    answer = library("K-72 PART 240105-140309");
  }
  EXPECT_EQ(answer, "COULD NOT CUT THAT");
  EXPECT_EQ(stagingFolders(), before);
  EXPECT_FALSE(fs::exists(shelf() / "SOUNDS" / "K-72 PART 240105-140309.wav"));
}

TEST_F(PartExportTest, LibrarySendsStageApartAndAnswerInTheDecksWords) {
  // No cloud folder exists yet, so this send is turned down; the same call goes through once
  // makeCloud has run.
  EXPECT_EQ(library("K-72 PART 240105-140309"), "ICLOUD IS OUT OF REACH");
  makeCloud();
  EXPECT_EQ(library("K-72 PART 240105-140309"), "SENT TO THE LIBRARY · FIND IT IN P-3 UNDER SOUNDS");
  // Sending the same name again is answered as a success, and the file is stored with " 2" added.
  EXPECT_EQ(library("K-72 PART 240105-140309"), "SENT TO THE LIBRARY · FIND IT IN P-3 UNDER SOUNDS");
  EXPECT_THAT(names(shelf() / "SOUNDS"), ElementsAre("K-72 PART 240105-140309 2.wav", "K-72 PART 240105-140309.wav"));
  // The staging folders are gone.
  std::error_code ec;
  for (fs::directory_iterator it(fs::temp_directory_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("k72-part-")) {
      EXPECT_FALSE(fs::exists(it->path() / "K-72 PART 240105-140309.wav")) << it->path();
    }
  }
  // A failure text passes through libraryAnswer unchanged.
  EXPECT_EQ(PartExport::libraryAnswer("COULD NOT FILE IT ON SOUNDS"), "COULD NOT FILE IT ON SOUNDS");
}

}  // namespace

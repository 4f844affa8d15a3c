// Defaults: typed values, sharing one file between instances and processes, and the suites' folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "platform/foundation/Defaults.h"
#include "tests/platform/foundation/TempFolder.h"

namespace {

using fnd::DefaultsValue;

// The first instance is gone before the second is made, so the values below can only have come
// from the file.
TEST(Defaults, TypedValuesRoundTripThroughTheFile) {
  fndtest::TempFolder dir;
  const auto file = dir / "suite.json";
  {
    fnd::FileDefaults d(file);
    ASSERT_TRUE(d.setBool("b", true));
    ASSERT_TRUE(d.setInt("i", INT64_MIN));
    ASSERT_TRUE(d.setDouble("r", 0.7));
    // JSON has no number for NaN or the infinities, so a plain number writer would lose these two.
    ASSERT_TRUE(d.setDouble("nan", std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(d.setDouble("inf", -std::numeric_limits<double>::infinity()));
    ASSERT_TRUE(d.setString("s", "ÆØ \"quoted\""));
    ASSERT_TRUE(d.setData("d", fnd::Data{0, 1, 2, 250, 255}));
    ASSERT_TRUE(d.setData("empty", fnd::Data{}));
  }
  fnd::FileDefaults d(file);
  EXPECT_EQ(d.getBool("b"), true);
  EXPECT_EQ(d.getInt("i"), INT64_MIN);
  EXPECT_EQ(d.getDouble("r"), 0.7);
  // NaN is not equal to itself, so a comparison would fail even on a correct round trip.
  EXPECT_TRUE(std::isnan(*d.getDouble("nan")));
  EXPECT_EQ(d.getDouble("inf"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(d.getString("s"), "ÆØ \"quoted\"");
  EXPECT_EQ(d.getData("d"), (fnd::Data{0, 1, 2, 250, 255}));
  // Empty data is a stored value and must stay distinct from a missing key.
  EXPECT_EQ(d.getData("empty"), fnd::Data{});
  EXPECT_FALSE(d.getBool("missing"));
  EXPECT_FALSE(d.getData("s"));  // a string is not data

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits. Only the owner may read or write the suite.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A fraction is cut towards zero, so 2.9 reads as 2. A double too large for the integer type is
// held at its limit, because a bare cast would be undefined, and NaN has no integer at all.
// Strings are not parsed, even when they look like numbers.
TEST(Defaults, NumbersConvertBetweenKinds) {
  fnd::MemoryDefaults d;
  d.setDouble("r", 2.9);
  d.setDouble("big", 1e300);
  d.setDouble("nan", std::numeric_limits<double>::quiet_NaN());
  d.setInt("i", 3);
  d.setBool("b", true);
  d.setString("s", "1");
  EXPECT_EQ(d.getInt("r"), 2);
  EXPECT_EQ(d.getInt("big"), INT64_MAX);
  EXPECT_FALSE(d.getInt("nan"));
  EXPECT_EQ(d.getDouble("i"), 3.0);
  EXPECT_EQ(d.getInt("b"), 1);
  EXPECT_EQ(d.getBool("i"), true);
  EXPECT_FALSE(d.getInt("s"));
  EXPECT_TRUE(d.remove("i"));
  EXPECT_FALSE(d.contains("i"));
}

TEST(Defaults, TwoInstancesOnOneFileSeeEachOthersWrites) {
  fndtest::TempFolder dir;
  fnd::FileDefaults a(dir / "shared.json");
  fnd::FileDefaults b(dir / "shared.json");
  // This read comes before the first write on purpose: b has already looked at the suite and must
  // still notice what a writes afterwards.
  EXPECT_FALSE(b.getString("k"));
  a.setString("k", "one");
  EXPECT_EQ(b.getString("k"), "one");
  b.setString("k", "two");
  b.setInt("n", 5);
  EXPECT_EQ(a.getString("k"), "two");
  EXPECT_EQ(a.getInt("n"), 5);
}

// Reading, adding and writing must be one step across processes. If both could read 7 before
// either wrote, both would write 8 and one bump would be lost. Two processes with 200 bumps each
// must end at exactly 400.
TEST(Defaults, CountersBumpedByTwoProcessesLoseNothing) {
  fndtest::TempFolder dir;
  const auto file = dir / "counter.json";
  // The instance is made inside the lambda, so after the fork each process opens the file for
  // itself and shares no open state.
  auto bump = [&] {
    fnd::FileDefaults d(file);
    for (int i = 0; i < 200; ++i) d.updateInt("n", [](std::optional<std::int64_t> v) { return v.value_or(0) + 1; });
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which runs no destructors. It must not return into the test
  // runner, nor destroy its copy of the temporary folder while the parent is still using it.
  if (child == 0) {
    bump();
    ::_exit(0);
  }
  bump();
  int status = 0;
  // The count is read only after the child has ended, and a child that crashed fails the test here
  // rather than as a puzzling total.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(fnd::FileDefaults(file).getInt("n"), 400);
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A suite file that cannot be read (cut short, not JSON, not an object) reads as empty, and the
// next write starts a new file while the damaged one is kept beside it under a numbered name.
TEST(Defaults, UnreadableFileReadsAsEmptyAndIsKeptAsideOnWrite) {
  // Broken off inside the second entry, after a first one that is complete.
  const std::string cutShort = "{\n \"k72.lib\": {\"$data\": \"W10=\"},\n \"k72.current\": {\"$da";
  for (const std::string& damaged : {std::string("{ not json"), cutShort, std::string("[1, 2]"), std::string()}) {
    SCOPED_TRACE(damaged);
    fndtest::TempFolder dir;
    const auto file = dir / "broken.json";
    // The unnamed stream closes at the end of the statement, so the bytes are on file before the
    // suite looks.
    std::ofstream(file) << damaged;
    fnd::FileDefaults d(file);
    EXPECT_FALSE(d.contains("x"));
    EXPECT_TRUE(d.setInt("x", 1));
    EXPECT_EQ(fnd::FileDefaults(file).getInt("x"), 1);
    EXPECT_EQ(fileText(dir / "broken.json.damaged"), damaged);

    // A second damaged file does not replace the first kept one.
    std::ofstream(file) << "{";
    // The same instance wrote a good file a moment ago, so it must look at the file again before
    // this write; otherwise it would overwrite the new damage without keeping it.
    EXPECT_TRUE(d.setInt("y", 2));
    EXPECT_EQ(fileText(dir / "broken.json.damaged"), damaged);
    EXPECT_EQ(fileText(dir / "broken.json.damaged-2"), "{");
    EXPECT_EQ(fnd::FileDefaults(file).getInt("y"), 2);
  }
}

// Something other than a file where the suite belongs is not the suite's to move or replace.
TEST(Defaults, AFolderWhereTheFileBelongsIsLeftAloneAndWritesFail) {
  // The folder holds a file so that the test can tell an untouched folder from one that was
  // emptied or made anew. The write reports failure through its result.
  fndtest::TempFolder dir;
  const auto file = dir / "suite.json";
  std::filesystem::create_directory(file);
  std::ofstream(file / "inside") << "kept";
  fnd::FileDefaults d(file);
  EXPECT_FALSE(d.contains("x"));
  EXPECT_FALSE(d.setInt("x", 1));
  EXPECT_EQ(fileText(file / "inside"), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir / "suite.json.damaged"));
}

// The second write finds a file already there, which must be taken as the suite's own and not as a
// damaged one.
TEST(Defaults, AGoodFileIsNeverSetAside) {
  fndtest::TempFolder dir;
  const auto file = dir / "suite.json";
  fnd::FileDefaults d(file);
  EXPECT_TRUE(d.setInt("x", 1));
  EXPECT_TRUE(d.setInt("y", 2));
  EXPECT_EQ(d.getInt("x"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "suite.json.damaged"));
}

TEST(Defaults, WriteIntoAFolderThatCannotBeMadeFails) {
  fndtest::TempFolder dir;
  std::ofstream(dir / "file") << "x";
  // A regular file stands where a parent folder is needed, so no folder can be made below it. Both
  // kinds of write return false, and the failed value is not readable afterwards.
  fnd::FileDefaults d(dir / "file" / "sub" / "suite.json");
  EXPECT_FALSE(d.setInt("x", 1));
  EXPECT_FALSE(d.updateInt("x", [](auto) { return 1; }));
  EXPECT_FALSE(d.contains("x"));
}

TEST(Defaults, GroupSuiteIsMissingWhenTheAppGroupCannotBeUsed) {
  fndtest::TempFolder dir;
  fnd::Paths paths;
  paths.config = dir / "config";
  paths.appGroup = dir / "group";
  auto group = fnd::makeGroupDefaults(paths);
  ASSERT_TRUE(group);
  group->setInt("k72.rev", 3);
  // A second suite from the same paths finds the 3 on file, while the standard suite does not hold
  // it: the two are stored apart.
  EXPECT_EQ(fnd::makeGroupDefaults(paths)->getInt("k72.rev"), 3);
  EXPECT_FALSE(fnd::makeStandardDefaults(paths)->contains("k72.rev"));

  // With a file in the folder's place the result is null, so callers must test it before use.
  std::ofstream(dir / "blocked") << "a file where the group's folder should be";
  paths.appGroup = dir / "blocked";
  EXPECT_FALSE(fnd::makeGroupDefaults(paths));
}

}  // namespace

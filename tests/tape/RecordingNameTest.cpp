// The names of takes, parts and recordings, in a pinned time zone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "src/tape/RecordingName.h"

namespace {

using k72::recordingName;

// Sets the process's time zone for one test and restores it afterwards.
class PinnedZone {
 public:
  explicit PinnedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~PinnedZone() {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(RecordingName, CleansTheNameAndStampsLocalTime) {
  PinnedZone zone("XXX-2");  // two hours east of UTC
  using namespace std::chrono;
  const auto date = sys_days{year{2024} / 1 / 5} + hours{12} + minutes{3} + seconds{9};  // 14:03:09 local

  struct Case {
    std::string name;
    std::optional<int> tempo;
    std::string expected;
  };
  const Case cases[] = {
      {"  Blue Mood #2  ", std::nullopt, "K-72 BLUE MOOD 2 240105-140309"},
      {"#!?", 120, "K-72 TAKE 120BPM 240105-140309"},
      {"", std::nullopt, "K-72 TAKE 240105-140309"},
      {"a/b\\c..", 96, "K-72 ABC 96BPM 240105-140309"},
      {"stra\xc3\x9f"
       "e caf\xc3\xa9",
       std::nullopt, "K-72 STRASSE CAF\xc3\x89 240105-140309"},
      {"one\ttwo  three", std::nullopt, "K-72 ONE\tTWO  THREE 240105-140309"},
      {"line\nbreak", std::nullopt, "K-72 LINEBREAK 240105-140309"},
  };
  for (const auto& c : cases) EXPECT_EQ(recordingName("K-72", c.name, c.tempo, date), c.expected) << c.name;
  // An over-long name is cut on a character boundary; the tempo and the stamp stay.
  const std::pair<std::string, std::string> longNames[] = {{"a", "A"}, {"\xc3\xa9", "\xc3\x89"}};  // é, É
  for (const auto& [letter, upper] : longNames) {
    std::string name;
    while (name.size() < 300) name += letter;
    const std::string cut = recordingName("K-72", name, 120, date);
    EXPECT_LE(cut.size(), k72::kMaxRecordingNameBytes);
    ASSERT_TRUE(cut.starts_with("K-72 ") && cut.ends_with(" 120BPM 240105-140309")) << cut;
    const std::string kept = cut.substr(5, cut.size() - 5 - 21);
    std::string whole;
    while (whole.size() < kept.size()) whole += upper;
    EXPECT_EQ(kept, whole);
    EXPECT_GT(kept.size(), 140u);
  }
  // A view with no data behind it is an empty name, not a crash.
  EXPECT_EQ(recordingName("K-72", std::string_view{}, std::nullopt, date), "K-72 TAKE 240105-140309");
}

}  // namespace

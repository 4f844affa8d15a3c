// Note-to-string allocation: reach, stealing, the sustain pedal and the bass's four strings.
#include "src/dsp/StringHand.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace k72 {
namespace {

enum class Op { on, off, pedalDown, pedalUp };

// A pedal step sets only op and leaves the rest unread. In an off step, string -1 means the note
// had no string to let go; released is false then, and also when the pedal keeps the string
// sounding.
struct Step {
  Op op;
  int note = 0;
  int string = -1;        // expected string (on, off)
  bool released = false;  // expected for off
};

struct Scenario {
  std::string name;
  bool bass;
  std::vector<Step> steps;
};

// Test listings show the scenario's name, not its bytes.
void PrintTo(const Scenario& sc, std::ostream* os) { *os << sc.name; }

class StringHandScenario : public ::testing::TestWithParam<Scenario> {};

// Replays one scenario on a fresh StringHand, so an answer can depend on every step before it.
// After a mismatch the remaining steps still run, so the lowest step index reported is the one to
// look at.
TEST_P(StringHandScenario, ChoosesTheExpectedStrings) {
  const Scenario& sc = GetParam();
  StringHand hand;
  hand.bass = sc.bass;
  for (size_t i = 0; i < sc.steps.size(); ++i) {
    const Step& st = sc.steps[i];
    switch (st.op) {
      case Op::on:
        EXPECT_EQ(hand.noteOn(st.note), st.string) << "step " << i << " note on " << st.note;
        break;
      case Op::off: {
        const StringHand::Release r = hand.noteOff(st.note);
        EXPECT_EQ(r.string, st.string) << "step " << i << " note off " << st.note;
        EXPECT_EQ(r.released, st.released) << "step " << i << " note off " << st.note;
        break;
      }
      case Op::pedalDown:
        hand.pedalDown = true;
        break;
      case Op::pedalUp:
        hand.pedalDown = false;
        break;
    }
  }
}

// Guitar open strings 40 45 50 55 59 64, bass 28 33 38 43; a string reaches twelve frets up.
const std::vector<Step> kSixHeld = {{Op::on, 40, 0}, {Op::on, 45, 1}, {Op::on, 50, 2},
                                    {Op::on, 55, 3}, {Op::on, 59, 4}, {Op::on, 64, 5}};

// Leaves all six strings busy, string 0 the oldest and string 5 the newest, before the steps in
// more begin.
std::vector<Step> sixHeldThen(std::vector<Step> more) {
  std::vector<Step> steps = kSixHeld;
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// In StealsTheOldestStringInReach, note 60 lies beyond strings 0 and 1, which end at 52 and 57; of
// 2, 3 and 4 the oldest is 2. With 55 let go under the pedal, string 3 is taken instead, though 2
// is older. Note 71 fits only strings 4 and 5; with both busy it goes to free string 3, which ends
// at 67.
INSTANTIATE_TEST_SUITE_P(
    Guitar, StringHandScenario,
    ::testing::Values(
        Scenario{
            "HighestFreeStringInReach", false, {{Op::on, 64, 5}, {Op::on, 64, 5}, {Op::on, 62, 4}, {Op::on, 60, 3}}},
        Scenario{"OnlyTheLowStringReaches", false, {{Op::on, 40, 0}}},
        Scenario{"OutOfReachTakesTheNearestFreeNeck", false, {{Op::on, 30, 0}, {Op::on, 100, 5}, {Op::on, 120, 4}}},
        Scenario{
            "FreeButOutOfReachEvenWhenABusyStringReaches", false, {{Op::on, 64, 5}, {Op::on, 67, 4}, {Op::on, 71, 3}}},
        Scenario{"StealsTheOldestStringInReach", false, sixHeldThen({{Op::on, 60, 2}})},
        Scenario{"StealsPedalHeldStringsFirst", false,
                 sixHeldThen({{Op::pedalDown}, {Op::off, 55, 3, false}, {Op::on, 60, 3}})},
        Scenario{"StealsFromAllWhenNoneReaches", false, sixHeldThen({{Op::on, 100, 0}, {Op::on, 101, 1}})},
        Scenario{"ReleaseWithAndWithoutPedal",
                 false,
                 {{Op::on, 52, 2},
                  {Op::on, 57, 3},
                  {Op::off, 52, 2, true},
                  {Op::off, 52, -1, false},
                  {Op::pedalDown},
                  {Op::off, 57, 3, false},
                  {Op::off, 57, -1, false},  // its key is already up
                  {Op::on, 57, 3},           // the sustained note is still on that string
                  {Op::off, 99, -1, false}}},
        Scenario{"AReleasedStringIsFreeAgain", false, sixHeldThen({{Op::off, 50, 2, true}, {Op::on, 62, 2}})}),
    [](const auto& test) { return test.param.name; });

// Note 60 lies above the top string's limit of 55, so it takes string 3, the nearest free one.
// Once all four are busy, 70 and 90 fit nowhere and take the oldest: 3, then 0.
INSTANTIATE_TEST_SUITE_P(
    Bass, StringHandScenario,
    ::testing::Values(
        Scenario{
            "FourStringsOnly",
            true,
            {{Op::on, 60, 3}, {Op::on, 28, 0}, {Op::on, 33, 1}, {Op::on, 38, 2}, {Op::on, 70, 3}, {Op::on, 90, 0}}},
        Scenario{"ReachOnTheBass", true, {{Op::on, 45, 3}, {Op::on, 40, 2}, {Op::on, 35, 1}}}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace k72

// The status strip, the preset stepper and the footer: the microphone state and latency texts, the fault
// counters, the route button, the name plate and chevrons, and the flush request with its wrap.
#include "src/dsp/RigParams.h"
#include "src/ui/main/FooterRow.h"
#include "src/ui/main/JackSwitch.h"
#include "src/ui/main/PresetRow.h"
#include "src/ui/main/StatusRow.h"

#include "src/ui/kit/Palette.h"
#include "tests/ui/PanelsFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace k72test {
namespace {

using k72::StatusRow;
using ui::Query;

// Rows run from the strongest condition to the weakest: muted wins even with guard and bleed both
// set, guard wins over bleed, and the latency shows once all three are false. A maintainer who
// reorders the checks in micState breaks the first or third row.
TEST(StatusRow, MicrophoneStateOrLatency) {
  struct Row {
    bool muted, guard, bleed;
    double latency;
    const char* text;
    ui::Color color;
    bool button;
  };
  const char* noInterface = "NO INTERFACE · THE MIC IS OFF · TAP TO ARM";
  const char* howls = "MIC INTO SPEAKERS HOWLS · MUTED · USE HEADPHONES";
  // 12.4 and 12.5 both read 12, so a half is not rounded up to 13. NaN must come out as 0 and not
  // reach the text. The rows that show a latency are the ones that are no button.
  const Row rows[] = {
      {true, true, true, 5, noInterface, k72::Palette::inkDim, true},
      {true, false, false, 5, noInterface, k72::Palette::inkDim, true},
      {false, true, true, 5, howls, k72::Palette::red, true},
      {false, false, true, 5, "MIC LIVE", k72::Palette::red, true},
      {false, false, false, 12.4, "12 MS", k72::Palette::inkFaint, false},
      {false, false, false, 12.5, "12 MS", k72::Palette::inkFaint, false},
      {false, false, false, 0, "0 MS", k72::Palette::inkFaint, false},
      {false, false, false, std::numeric_limits<double>::quiet_NaN(), "0 MS", k72::Palette::inkFaint, false},
  };
  for (const Row& r : rows) {
    StatusRow::MicState s = StatusRow::micState(r.muted, r.guard, r.bleed, r.latency);
    EXPECT_EQ(s, (StatusRow::MicState{r.text, r.color, r.button})) << r.text;
  }
}

// With both counters at zero the text is empty; one that has moved brings out the whole line,
// zeros included. The int64 maximum has to print in full, so the counters may not be narrowed on
// the way to the text.
TEST(StatusRow, FaultCountersAndRoute) {
  EXPECT_EQ(StatusRow::faultText(0, 0), "");
  EXPECT_EQ(StatusRow::faultText(3, 0), "D3 O0 R0");
  EXPECT_EQ(StatusRow::faultText(0, 12), "D0 O12 R0");
  EXPECT_EQ(StatusRow::faultText(std::numeric_limits<std::int64_t>::max(), 1), "D9223372036854775807 O1 R0");
  EXPECT_EQ(StatusRow::routeText("MIC", "SPEAKER"), "IN · MIC  →  OUT · SPEAKER");
}

// GoogleTest takes the suite name from the fixture class and refuses TEST and TEST_F under one
// name, so this name differs from the StatusRow suite above.
class StatusRowsTest : public PanelsFixture {};

// One strip is walked through all its states, so each step starts from what the one before left
// behind.
TEST_F(StatusRowsTest, TheStripReadsTheControllerAndItsButtonsAct) {
  make(std::nullopt, /*isPlugin=*/false);
  controller->inputName = "IN 1";
  controller->outputName = "OUT 1";
  controller->latencyMs = 12.4;
  ui::Harness& h = show(StatusRow{}.frame(640, std::nullopt), {640, 40});
  const std::string route = "IN · IN 1  →  OUT · OUT 1";
  EXPECT_TRUE(h.exists(Query::text("12 MS")));
  // Half of the 40-point height: the route is centred vertically.
  EXPECT_NEAR(h.find(Query::text(route)).frame.midY(), 20, 0.5);
  EXPECT_FALSE(h.exists(Query::text("D0 O0 R0")));

  // Not granted: the route does nothing visible and only notes the request.
  controller->micGranted = false;
  h.update();
  // Checked before the tap, so that the true after it can only come from the tap.
  EXPECT_FALSE(controller->didRequestMic());
  h.tap(Query::text(route));
  EXPECT_FALSE(toast().has_value());
  EXPECT_TRUE(controller->didRequestMic());
  EXPECT_TRUE(h.exists(Query::text(route)));
  // Granted: the host status is read again and the input announced.
  controller->micGranted = true;
  h.update();
  h.tap(Query::text(route));
  EXPECT_EQ(toast(), "INPUT OPEN");
  // The name set above was OUT 1; its replacement shows that the tap read the status anew.
  EXPECT_EQ(controller->outputName.get(), "HOST");

  // The ring's counters show on the next tick once one moves.
  {  // three frames missing once the ring is primed
    // One frame is written and four are read, so 4 − 1 = 3 are missing, which gives D3. The write
    // has to come first, as it primes the ring.
    float frames[4] = {};
    backend->idleRing().write(frames, nullptr, 1);
    backend->idleRing().read(frames, frames, 4);
  }
  h.advance(0.05);
  EXPECT_EQ(h.find(Query::text("D3 O0 R0")).color(), k72::Palette::red);

  // A microphone state is a button that switches the microphone.
  controller->micBleedRisk = true;
  h.advance(0.05);
  const bool before = controller->micEnabled.get();
  h.tap(Query::text("MIC LIVE"));
  EXPECT_NE(controller->micEnabled.get(), before);
}

TEST_F(StatusRowsTest, ThePresetStepper) {
  make();
  ui::Harness& h = show(k72::PresetRow{}.frame(420, std::nullopt), {420, 60});
  // A copy, so that the comparison after the tap is with the rig as it was: tapping the name opens
  // the presets and loads nothing.
  const k72::Rig start = controller->rig.get();
  h.tap(h.find(Query::text(start.name)).center());
  EXPECT_TRUE(controller->showRigs.get());
  EXPECT_EQ(controller->rig.get(), start);

  // The chevrons step through the presets either way.
  controller->showRigs = false;
  h.tap(Query::symbol("chevron.right"));
  // Copied because the next tap replaces the rig. Two steps right and one left must land on this
  // name again, whatever the presets are called.
  const std::string first = controller->rig->name;
  h.tap(Query::symbol("chevron.right"));
  const std::string second = controller->rig->name;
  EXPECT_NE(first, second);
  h.tap(Query::symbol("chevron.left"));
  EXPECT_EQ(controller->rig->name, first);
  EXPECT_TRUE(h.exists(Query::text(first)));
}

TEST_F(StatusRowsTest, ALongRigNameStaysOnOneLineInsideThePlate) {
  k72::Rig rig;
  rig.name = "A VERY LONG RIG NAME THAT GOES ON AND ON PAST ANY PLATE";
  make(rig);
  ui::Harness& h = show(k72::PresetRow{}.frame(300, std::nullopt), {300, 60});
  ui::Found name = h.find(Query::text(rig.name));
  ui::Found left = h.find(Query::symbol("chevron.left"));
  ui::Found right = h.find(Query::symbol("chevron.right"));
  // A second line would make the frame taller than this, so the height stands for the line count.
  EXPECT_LT(name.frame.height(), 20);
  EXPECT_GT(name.frame.minX(), left.frame.maxX());
  EXPECT_LT(name.frame.maxX(), right.frame.minX());
  EXPECT_EQ(name.color(), k72::Palette::accentSoft);
}

TEST_F(StatusRowsTest, FlushRaisesTheRequestByOneAndWraps) {
  make();
  ui::Harness& h = show(k72::FooterRow{}.frame(600, std::nullopt), {600, 30});
  k72::RigParams& params = backend->heldParams();
  // Read and not assumed to be zero, since only the difference matters.
  const std::int32_t before = params.flushRequest.load();
  h.tap(Query::text("FLUSH"));
  EXPECT_EQ(params.flushRequest.load(), before + 1);
  EXPECT_EQ(toast(), "FLUSHED");

  // One below the wrap: 2147483647 + 1 must give −2147483648. Overflow of a plain signed int is
  // undefined, so the increment has to be one that wraps.
  params.flushRequest.store(std::numeric_limits<std::int32_t>::max());
  h.tap(Query::text("FLUSH"));
  EXPECT_EQ(params.flushRequest.load(), std::numeric_limits<std::int32_t>::min());

  ui::Found version = h.find(Query::text(k72::appVersionLine()));
  EXPECT_LT(version.frame.midX(), h.find(Query::text("FLUSH")).frame.midX());
}

TEST(JackSwitch, PlateAndAccessibility) {
  // Declared before the harness, whose switch holds a reference to it.
  int taps = 0;
  ui::Harness h(k72::JackSwitch{2, true, [&taps] { ++taps; }}, {40, 40});
  EXPECT_EQ(h.find(Query::text("2")).color(), k72::Palette::onAccent);
  ui::Found on = h.find(Query::label("Input 2"));
  EXPECT_EQ(on.accessibility.value, "on");
  // The window is 40 by 40, so the plate keeps its own size and is not stretched to fill it.
  EXPECT_EQ(on.frame.width(), 12);
  EXPECT_EQ(on.frame.height(), 11);
  h.tap(on.center());
  EXPECT_EQ(taps, 1);
  // The new root replaces the first switch, so the elements are looked up again after the update.
  // The empty action is never called here, as this switch is not tapped.
  h.setRoot(k72::JackSwitch{3, false, {}});
  h.update();
  EXPECT_EQ(h.find(Query::text("3")).color(), k72::Palette::inkFaint);
  EXPECT_EQ(h.find(Query::label("Input 3")).accessibility.value, "off");
}

}  // namespace
}  // namespace k72test

// The animated scenes' frame rates as a window draws them: on the window's 1/30 s frame clock, with wakes that
// come on time or a few milliseconds late, each scene is drawn at its own rate. A slip to another rate (ticks
// pushed to every other frame, or the runtime's default frame rate) fails here.
#include "platform/ui/UI.h"
#include "platform/ui/WindowHost.h"
#include "src/ui/faces/ClockDial.h"
#include "src/ui/faces/DesertView.h"
#include "src/ui/faces/DialView.h"
#include "src/ui/faces/GlassView.h"
#include "src/ui/faces/LCDEqualizer.h"
#include "src/ui/faces/PedalScope.h"
#include "src/ui/faces/PoolView.h"
#include "src/ui/faces/StationView.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

namespace k72 {
namespace {

using namespace ui;

// The frames a window draws of `scene` in one second of the harness clock (dated after the scenes' reference
// date): the clock is moved to each wake the views ask for plus up to `maxLateness` seconds (a fixed
// pseudo-random sequence), the views are updated, and a frame is drawn when they say it is out of date.
int framesInASecond(View scene, double maxLateness) {
  Harness h(std::move(scene), {240, 160});
  h.runtime().setFrameInterval(WindowHost::kFrameInterval);
  h.clock().setDate(std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000)));
  h.update();
  h.finishAnimations();
  h.record();
  const double end = h.runtime().now() + 1.0;
  std::uint32_t seed = 12345;
  int frames = 0;
  for (int steps = 0; steps < 1000; ++steps) {
    const auto wake = h.runtime().nextWakeTime();
    if (!wake || *wake > end + 1e-9) break;
    seed = seed * 1664525u + 1013904223u;
    const double late = maxLateness * double(seed >> 8) / double(1u << 24);
    h.clock().advance(std::max(*wake - h.runtime().now(), 0.0) + late);
    h.runtime().update();
    if (!h.runtime().needsDisplay()) continue;
    ++frames;
    h.record();
  }
  return frames;
}

TEST(FaceTicks, EachSceneRedrawsAtItsOwnRateOnTheFrameClock) {
  struct Row {
    const char* name;
    View scene;
    double interval;  // seconds between frames
  };
  const Row rows[] = {
      {"pool", PoolView{.running = true}, PoolView::kTick},
      {"desert", DesertView{.running = true}, DesertView::kTick},
      {"glass", GlassView{.running = true}, GlassView::kTick},
      {"station", StationView{.running = true}, StationView::kTick},
      {"dial", DialView{.running = true}, DialView::kTick},
      {"lcd", LCDEqualizer{.running = true}, LCDEqualizer::kTick},
      {"pedal scope", PedalScope{PedalKind::chorus, PedalConfig::defaults(PedalKind::chorus, true)},
       PedalScope::kTick},
      {"quartz dial at 141 ms", ClockDial{.running = true, .periodMs = 141}, 0.141},
      {"quartz dial at 400 ms", ClockDial{.running = true, .periodMs = 400}, 0.4},
  };
  EXPECT_DOUBLE_EQ(PoolView::kTick, 1.0 / 12);
  EXPECT_DOUBLE_EQ(DesertView::kTick, 1.0 / 15);
  EXPECT_DOUBLE_EQ(GlassView::kTick, 0.05);
  EXPECT_DOUBLE_EQ(StationView::kTick, 0.05);
  EXPECT_DOUBLE_EQ(DialView::kTick, 0.05);
  EXPECT_DOUBLE_EQ(LCDEqualizer::kTick, 1.0 / 12);
  EXPECT_DOUBLE_EQ(PedalScope::kTick, 1.0 / 30);
  for (const Row& r : rows) {
    for (double lateness : {0.0, 0.005}) {
      SCOPED_TRACE(std::string(r.name) + (lateness > 0 ? ", wakes up to 5 ms late" : ", wakes on time"));
      EXPECT_NEAR(framesInASecond(r.scene, lateness), std::floor(1.0 / r.interval), 1.0);
    }
  }
}

}  // namespace
}  // namespace k72

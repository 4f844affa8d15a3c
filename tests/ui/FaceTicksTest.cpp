// The animated scenes' frame rates: each scene's timeline wakes at its own interval over a second, so a slip to
// another rate (the runtime's default frame rate would redraw several times as often) fails here.
#include "platform/ui/UI.h"
#include "src/ui/faces/ClockDial.h"
#include "src/ui/faces/DesertView.h"
#include "src/ui/faces/DialView.h"
#include "src/ui/faces/GlassView.h"
#include "src/ui/faces/LCDEqualizer.h"
#include "src/ui/faces/PoolView.h"
#include "src/ui/faces/StationView.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace k72 {
namespace {

using namespace ui;

// How many frames the scene's view asks for in one second of the harness clock, dated after the scenes'
// reference date. A wake a hair after the one before (a tick that rounding put just past the clock) is the
// same frame asked for again and is not counted.
int wakesInASecond(View scene) {
  Harness h(std::move(scene), {240, 160});
  h.clock().setDate(std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000)));
  h.update();
  h.finishAnimations();
  const double end = h.runtime().now() + 1.0;
  int wakes = 0;
  double last = h.runtime().now();
  for (int steps = 0; steps < 1000; ++steps) {
    const auto wake = h.runtime().nextWakeTime();
    if (!wake || *wake > end + 1e-9) break;
    if (*wake - last > 1e-6) ++wakes;
    last = *wake;
    h.advance(std::max(*wake - h.runtime().now(), 0.0));
  }
  return wakes;
}

TEST(FaceTicks, EachSceneRedrawsAtItsOwnRate) {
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
      {"quartz dial at 141 ms", ClockDial{.running = true, .periodMs = 141}, 0.141},
      {"quartz dial at 400 ms", ClockDial{.running = true, .periodMs = 400}, 0.4},
  };
  EXPECT_DOUBLE_EQ(PoolView::kTick, 1.0 / 12);
  EXPECT_DOUBLE_EQ(DesertView::kTick, 1.0 / 15);
  EXPECT_DOUBLE_EQ(GlassView::kTick, 0.05);
  EXPECT_DOUBLE_EQ(StationView::kTick, 0.05);
  EXPECT_DOUBLE_EQ(DialView::kTick, 0.05);
  EXPECT_DOUBLE_EQ(LCDEqualizer::kTick, 1.0 / 12);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int wakes = wakesInASecond(r.scene);
    EXPECT_NEAR(wakes, std::floor(1.0 / r.interval), 1.0);
  }
}

}  // namespace
}  // namespace k72

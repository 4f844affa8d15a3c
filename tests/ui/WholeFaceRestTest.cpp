// The whole face left open in a window: on the window's frame clock, with silence coming in, the face settles
// and then draws nothing at all; a sound arriving is drawn within two frames.
#include "platform/ui/WindowHost.h"
#include "src/audiounit/MeterBank.h"
#include "src/ui/app/AppRootView.h"
#include "src/ui/app/FaceMode.h"
#include "tests/ui/PanelsFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>

namespace k72test {
namespace {

class WholeFaceRest : public PanelsFixture {
 protected:
  std::array<float, 1600> block{};  // 1/30 s at 48 kHz

  // One block into the scope ring and its level into the meters, as the render thread writes them.
  void play(double amplitude) {
    for (std::size_t n = 0; n < block.size(); ++n)
      block[n] = float(amplitude * std::sin(2 * std::numbers::pi * 440 * double(n) / 48000));
    k72::MeterBank& meters = backend->heldMeters();
    meters.scope.write(block.data(), std::int64_t(block.size()), 48000);
    std::lock_guard guard(meters.lock);
    meters.levels = {float(amplitude), float(amplitude)};
  }
  // The window's next wake, 0–5 ms late: true when it drew a frame.
  bool step() {
    const auto wake = harness->runtime().nextWakeTime();
    seed = seed * 1664525u + 1013904223u;
    const double late = 0.005 * double(seed >> 8) / double(1u << 24);
    const double to = wake ? *wake : harness->clock().now() + 1.0 / 30;
    harness->clock().advance(std::max(to - harness->clock().now(), 0.0) + late);
    harness->runtime().update();
    if (!harness->runtime().needsDisplay()) return false;
    harness->record();
    return true;
  }
  std::uint32_t seed = 99;
};

TEST_F(WholeFaceRest, InSilenceItDrawsNothingAndASoundShowsWithinTwoFrames) {
  make(std::nullopt, false);  // the standalone player's face, with its status row
  show(ui::View(k72::AppRootView{controller, std::make_shared<k72::FaceMode>(), {}}),
       {k72::AppRootView::designWidth, k72::AppRootView::designHeight});
  harness->runtime().setFrameInterval(ui::WindowHost::kFrameInterval);
  play(0.5);
  for (int i = 0; i < 30; ++i) step();
  // Six seconds of silence: the scope's bars and markers fall, the meters go dark.
  const double quietUntil = harness->clock().now() + 6;
  while (harness->clock().now() < quietUntil) {
    play(0);
    step();
  }
  int frames = 0, wakes = 0;
  const double end = harness->clock().now() + 1;
  while (harness->clock().now() < end) {
    play(0);
    frames += step();
    ++wakes;
  }
  EXPECT_EQ(frames, 0) << "over " << wakes << " wakes";
  const ui::Image still = harness->render(1);

  play(0.5);
  bool shown = false;
  for (int i = 0; i < 2 && !shown; ++i) {
    if (step()) shown = harness->render(1).pixels != still.pixels;
  }
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace k72test

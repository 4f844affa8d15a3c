// The whole face left open in a window: on the window's frame clock, with silence coming in, the face settles
// and then draws nothing at all; a sound arriving is drawn within two frames; after a tone, a tail far below
// anything drawn leaves it at rest once its picture has settled.
#include "platform/ui/FrameRenderer.h"
#include "platform/ui/WindowHost.h"
#include "src/audiounit/MeterBank.h"
#include "src/ui/app/AppRootView.h"
#include "src/ui/app/FaceMode.h"
#include "tests/ui/PanelsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace k72test {
namespace {

// The largest difference of any channel between two frames of one size, in 1/255 steps.
int largestDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
  return worst;
}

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
  // The window's next wake, 0–5 ms late: true when it drew a frame (into `window` when there is one).
  bool step() {
    const auto wake = harness->runtime().nextWakeTime();
    seed = seed * 1664525u + 1013904223u;
    const double late = 0.005 * double(seed >> 8) / double(1u << 24);
    const double to = wake ? *wake : harness->clock().now() + 1.0 / 30;
    harness->clock().advance(std::max(to - harness->clock().now(), 0.0) + late);
    harness->runtime().update();
    if (!harness->runtime().needsDisplay()) return false;
    if (window)
      window->render(harness->runtime(), 1);
    else
      harness->record();
    return true;
  }
  void showPlayerFace() {
    make(std::nullopt, false);  // the standalone player's face, with its status row
    show(ui::View(k72::AppRootView{controller, std::make_shared<k72::FaceMode>(), {}}),
         {k72::AppRootView::designWidth, k72::AppRootView::designHeight});
    harness->runtime().setFrameInterval(ui::WindowHost::kFrameInterval);
  }
  std::uint32_t seed = 99;
  // The frame a window keeps, painted where it changed.
  std::unique_ptr<ui::FrameRenderer> window;
};

TEST_F(WholeFaceRest, InSilenceItDrawsNothingAndASoundShowsWithinTwoFrames) {
  showPlayerFace();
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

// What an amp plays after a tone stops is not exact zero for a long while: its filters ring down through every
// float, here 14 dB a second from -60 dB, to the meters and the scope ring alike. The picture settles once the
// scope's bars and markers have fallen (a few seconds); from then on no frame is drawn, though the level keeps
// changing. Every frame drawn changes the picture, and the frame kept equals a whole painting.
TEST_F(WholeFaceRest, AfterAToneTheTailDrawsNothingOnceThePictureSettles) {
  showPlayerFace();
  window = std::make_unique<ui::FrameRenderer>(harness->measurer());
  const double toneEnd = harness->clock().now() + 2;
  while (harness->clock().now() < toneEnd) {
    play(0.5);
    step();
  }
  std::vector<std::uint32_t> last = window->image().pixels;
  int frames = 0, unchanged = 0;
  double settled = toneEnd;  // when the last frame that changed the picture was drawn
  while (harness->clock().now() < toneEnd + 15) {
    play(1e-3 * std::pow(10.0, -14 * (harness->clock().now() - toneEnd) / 20));
    if (!step()) continue;
    ++frames;
    if (window->image().pixels == last) {
      ++unchanged;
      continue;
    }
    last = window->image().pixels;
    settled = harness->clock().now();
  }
  EXPECT_GT(frames, 30);  // the scope's bars and markers fell
  EXPECT_LT(settled - toneEnd, 4.0) << "the picture settles once the peak markers have fallen";
  EXPECT_EQ(unchanged, 0) << "frames drawn that changed nothing, of " << frames;

  // Pieces drawn from cached images may round a channel differently by a step or two, no more.
  ui::FrameRenderer whole(harness->measurer());
  whole.setCachesLayers(false);
  EXPECT_LE(largestDifference(last, whole.render(harness->runtime(), 1).pixels), 8);
}

// The whole face while it works hardest: a tone playing, the selected delay on (its scope's playhead running),
// frame after frame painted only where it changed. Each frame is the one painted whole from nothing.
TEST_F(WholeFaceRest, WhileAToneAndAScopePlayEachFramePaintedWhereItChangedIsAWholePainting) {
  k72::Rig rig = rigWith("ONE", {k72::PedalKind::delay});
  rig.chain[0].enabled = true;
  make(rig, false);
  controller->selectedPedal = k72::PedalKind::delay;
  show(ui::View(k72::AppRootView{controller, std::make_shared<k72::FaceMode>(), {}}),
       {k72::AppRootView::designWidth, k72::AppRootView::designHeight});
  harness->runtime().setFrameInterval(ui::WindowHost::kFrameInterval);
  harness->clock().setDate(std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000)));
  window = std::make_unique<ui::FrameRenderer>(harness->measurer());
  int frames = 0, worst = 0;
  const double end = harness->clock().now() + 1.5;
  while (harness->clock().now() < end) {
    play(0.2 + 0.3 * std::abs(std::sin(7 * harness->clock().now())));
    if (!step()) continue;
    ++frames;
    ui::FrameRenderer whole(harness->measurer());
    whole.setCachesLayers(false);
    worst = std::max(worst, largestDifference(window->image().pixels, whole.render(harness->runtime(), 1).pixels));
  }
  EXPECT_GT(frames, 30);
  // Pieces drawn from cached images may round a channel differently by a step or two, no more.
  EXPECT_LE(worst, 8) << "of " << frames << " frames";
}

// Each pedal's face selected in the player's face, the pedal off, in silence: some scenes keep moving by design
// (sand, water, a beam), but no face draws a frame that changes nothing, such as a stopped clock or LCD, a dial
// that cannot drift, or a looper polling knobs that stayed as they were.
TEST_F(WholeFaceRest, ASelectedPedalsFaceDrawsNoFrameThatChangesNothing) {
  for (k72::PedalKind kind : k72::allPedalKinds) {
    SCOPED_TRACE(std::string(k72::modelName(kind)));
    k72::Rig rig = rigWith("ONE", {kind});
    rig.chain[0].enabled = false;
    make(rig, false);
    controller->selectedPedal = kind;
    show(ui::View(k72::AppRootView{controller, std::make_shared<k72::FaceMode>(), {}}),
         {k72::AppRootView::designWidth, k72::AppRootView::designHeight});
    harness->runtime().setFrameInterval(ui::WindowHost::kFrameInterval);
    harness->clock().setDate(std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000)));
    const double start = harness->clock().now();
    while (harness->clock().now() < start + 2) {
      play(0);
      step();
    }
    window = std::make_unique<ui::FrameRenderer>(harness->measurer());
    window->render(harness->runtime(), 1);
    std::vector<std::uint32_t> last = window->image().pixels;
    int frames = 0, unchanged = 0;
    while (harness->clock().now() < start + 4) {
      play(0);
      if (!step()) continue;
      ++frames;
      if (window->image().pixels == last) ++unchanged;
      last = window->image().pixels;
    }
    EXPECT_EQ(unchanged, 0) << "of " << frames << " frames";
    window.reset();
  }
}

}  // namespace
}  // namespace k72test

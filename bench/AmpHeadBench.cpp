// The amp head's drawing cost with its spectrum scope running, at the faceplate's design size (1051.95 × 735.06
// points) at 2×, as milliseconds per frame: the head placed where the whole face puts it, a tone sweeping
// through the scope ring, one 1/30 s scope tick per frame (one analysis, the bars and readouts drawn again).
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "platform/media/AudioOutput.h"
#include "platform/ui/FrameRenderer.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/WindowHost.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/MeterBank.h"
#include "src/audiounit/RigStore.h"
#include "src/controller/AURigBackend.h"
#include "src/controller/RigController.h"
#include "src/ui/app/AppRootView.h"
#include "src/ui/app/FaceMode.h"
#include "src/ui/app/K72AUViewController.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/main/AmpPanel.h"
#include "src/ui/main/ScopeMemory.h"
#include "tests/support/Harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ui;

const Size kFaceplate{1051.95, 735.06};

// A unit inside a host, its backend and the controller, on private services.
struct Engine {
  fnd::MemoryDefaults group, standard;
  fnd::MemoryLog log;
  std::shared_ptr<fnd::LocalNotificationCenter> center = std::make_shared<fnd::LocalNotificationCenter>();
  k72::RigStore store{&group, standard, center, log};
  fnd::ManualExecutor main, mirror;
  std::shared_ptr<k72::K72AudioUnit> unit;
  std::shared_ptr<k72::RigController> ctl;

  // `plugin`: inside a host; outside one (the standalone player) the face shows the status strip too.
  explicit Engine(bool plugin = true) {
    const au::ComponentDescription effect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};
    k72::K72AudioUnit::Services us{fnd::Bundle::main(), [] { return std::optional<std::filesystem::path>(); }, &store,
                                   &mirror, 0};
    unit = std::make_shared<k72::K72AudioUnit>(effect, 0, us);
    ctl = k72::RigController::make(std::make_shared<k72::AURigBackend>(unit), plugin, std::nullopt,
                                   {&main, &main, &standard, &store, std::make_shared<media::SilentOutput>()});
  }
};

// The whole face's head section: the top bar's 64 points, then the head beside an empty pedal column.
View faceplate(const std::shared_ptr<k72::RigController>& ctl) {
  const double column = (kFaceplate.width - 24 - 10) / 2;
  View head = View(k72::AmpPanel{.singleRow = true, .deskFill = true, .face = true}).frame(column, 360);
  return ZStack(
             {View(k72::Palette::chassis), VStack({.alignment = HorizontalAlignment::leading, .spacing = 0},
                                                  {Spacer(64).frame(std::nullopt, 64),
                                                   HStack({head, Spacer()}).padding(Edges::horizontal, 12), Spacer()})})
      .environmentObject(ctl);
}

struct Bench {
  Engine engine;
  Harness h{faceplate(engine.ctl), kFaceplate};
  FrameRenderer renderer{h.measurer()};
  std::vector<float> block = std::vector<float>(1600);
  double phase = 0;
  double hz = 110;

  Bench() {
    feed();
    renderer.render(h.runtime(), 2);
  }
  // One 1/30 s block of a tone gliding up an octave every second or so, as the render thread writes it.
  void feed() {
    for (float& s : block) {
      s = float(0.6 * std::sin(phase));
      phase = std::fmod(phase + 2 * std::numbers::pi * hz / 48000, 2 * std::numbers::pi);
    }
    hz = hz > 3520 ? 110 : hz * 1.02;
    engine.ctl->engine->heldMeters().scope.write(block.data(), std::int64_t(block.size()), 48000);
  }
};

// The scope ticks once per frame: one analysis, and the parts of the head that changed painted again.
void BM_AmpHeadScopeTick2x(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.feed();
    b.h.clock().advance(1.0 / 30);
    benchmark::DoNotOptimize(b.renderer.render(b.h.runtime(), 2).pixels.data());
  }
}
BENCHMARK(BM_AmpHeadScopeTick2x)->Unit(benchmark::kMillisecond);

// The same frame painted whole (a window shown first, or after a resize).
void BM_AmpHeadScopeFullFrame2x(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.feed();
    b.h.clock().advance(1.0 / 30);
    b.renderer.reset();
    benchmark::DoNotOptimize(b.renderer.render(b.h.runtime(), 2).pixels.data());
  }
}
BENCHMARK(BM_AmpHeadScopeFullFrame2x)->Unit(benchmark::kMillisecond);

// The analysis alone: one frame of 4096 samples through the window, the transform and the bands.
void BM_ScopeAnalysis(benchmark::State& state) {
  Bench b;
  k72::ScopeMemory memory;
  for (auto _ : state) {
    b.feed();
    memory.update(b.engine.ctl->engine->heldMeters().scope);
    benchmark::DoNotOptimize(memory.bars().data());
  }
}
BENCHMARK(BM_ScopeAnalysis)->Unit(benchmark::kMicrosecond);

// The whole face as the standalone player shows it (the root view over the main screen, in a window of the
// view's preferred size), the scope and the meters ticking while a tone plays: what a window left open costs.
struct WholeFace {
  Engine engine{false};
  Harness h{View(k72::AppRootView{engine.ctl, std::make_shared<k72::FaceMode>(), {}}),
            k72::K72AUViewController::preferredContentSize};
  FrameRenderer renderer{h.measurer()};
  std::vector<float> block = std::vector<float>(1600);
  double phase = 0;
  double hz = 110;
  double scale;

  bool silent = false;

  explicit WholeFace(double s, bool quiet = false) : scale(s), silent(quiet) {
    h.runtime().setFrameInterval(WindowHost::kFrameInterval);  // as the player's window ticks the views
    feed();
    renderer.render(h.runtime(), scale);
    h.clock().advance(1);  // the root view's fit has settled
    renderer.render(h.runtime(), scale);
    if (const char* dir = std::getenv("K72_BENCH_PNG"))
      renderer.image().writePng(std::string(dir) + "/whole-face-" + std::to_string(int(s)) + "x.png");
  }
  // One 1/30 s block of a gliding tone into the scope, and its level into the meters (silence when quiet).
  void feed() {
    k72::MeterBank& meters = engine.ctl->engine->heldMeters();
    if (silent) {
      std::fill(block.begin(), block.end(), 0.0f);
      meters.scope.write(block.data(), std::int64_t(block.size()), 48000);
      std::lock_guard guard(meters.lock);
      meters.levels = {0.0f, 0.0f};
      return;
    }
    for (float& s : block) {
      s = float(0.6 * std::sin(phase));
      phase = std::fmod(phase + 2 * std::numbers::pi * hz / 48000, 2 * std::numbers::pi);
    }
    hz = hz > 3520 ? 110 : hz * 1.02;
    meters.scope.write(block.data(), std::int64_t(block.size()), 48000);
    std::lock_guard guard(meters.lock);
    meters.levels = {float(0.3 + 0.2 * std::sin(phase)), float(0.3 + 0.2 * std::cos(phase))};
  }
  // Out of line, so that a profiler can count the ticks alone (valgrind --toggle-collect='*WholeFace::tick*').
  [[gnu::noinline]] void tick() {
    feed();
    h.clock().advance(1.0 / 30);
    benchmark::DoNotOptimize(renderer.render(h.runtime(), scale).pixels.data());
  }
};

// One 1/30 s frame of the whole face at the scale of a window on a plain screen, and at 2x.
void BM_WholeFaceScopeTick1x(benchmark::State& state) {
  WholeFace b(1);
  for (auto _ : state) b.tick();
}
BENCHMARK(BM_WholeFaceScopeTick1x)->Unit(benchmark::kMillisecond);

void BM_WholeFaceScopeTick2x(benchmark::State& state) {
  WholeFace b(2);
  for (auto _ : state) b.tick();
}
BENCHMARK(BM_WholeFaceScopeTick2x)->Unit(benchmark::kMillisecond);

// A second of the window as the player runs it: the clock stepped to each wake the views ask for (the scope,
// the meters, the jewel and the board's tiles tick on the window's frame clock), a frame drawn whenever they
// changed. The time is the work of one second shown, so a tenth of it in milliseconds is the share of a core
// in percent.
[[gnu::noinline]] int runOneSecond(WholeFace& b) {
  int frames = 0;
  const double end = b.h.clock().now() + 1;
  while (b.h.clock().now() < end) {
    const std::optional<double> wake = b.h.runtime().nextWakeTime();
    // A running animation asks for now: the window draws it once a frame.
    const double now = b.h.clock().now();
    const double next = std::min(end, wake ? (*wake > now ? *wake : now + WindowHost::kFrameInterval) : end);
    b.h.clock().advance(next - b.h.clock().now() + 1e-6);
    b.feed();
    b.h.runtime().update();  // as the window host does before it asks whether to draw
    if (!b.h.runtime().needsDisplay()) continue;
    ++frames;
    benchmark::DoNotOptimize(b.renderer.render(b.h.runtime(), b.scale).pixels.data());
  }
  return frames;
}

void BM_WholeFaceOneSecond1x(benchmark::State& state) {
  WholeFace b(1);
  int frames = 0;
  for (auto _ : state) frames = runOneSecond(b);
  state.counters["frames"] = frames;
}
BENCHMARK(BM_WholeFaceOneSecond1x)->Unit(benchmark::kMillisecond);

// The same second with the window at rest: silence coming in for long enough that the scope and the meters
// have fallen to nothing, so that every frame would be the one before. What an idle window left open costs.
void BM_WholeFaceAtRestOneSecond1x(benchmark::State& state) {
  WholeFace b(1, true);
  for (int i = 0; i < 10; ++i) runOneSecond(b);  // the bars and peak markers fall
  int frames = 0;
  for (auto _ : state) frames = runOneSecond(b);
  state.counters["frames"] = frames;
}
BENCHMARK(BM_WholeFaceAtRestOneSecond1x)->Unit(benchmark::kMillisecond);

// The same idle second with the selected pedal (the delay) switched on: its scope animates on every frame and
// nothing else changes. What one small animation costs in the whole face.
void BM_WholeFacePedalScopeOneSecond1x(benchmark::State& state) {
  WholeFace b(1, true);
  const k72::PedalConfig* delay = b.engine.ctl->rig->find(k72::PedalKind::delay);
  if (!delay) {
    state.SkipWithError("the starting rig has no delay pedal");
    return;
  }
  // The scope's playhead runs on the date: one after the faces' reference date, as a real clock gives.
  b.h.clock().setDate(std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000)));
  b.engine.ctl->selectedPedal.set(k72::PedalKind::delay);
  if (!delay->enabled) b.engine.ctl->togglePedal(k72::PedalKind::delay);
  for (int i = 0; i < 10; ++i) runOneSecond(b);  // the meters fall; the switch's own animation ends
  int frames = 0;
  for (auto _ : state) frames = runOneSecond(b);
  state.counters["frames"] = frames;
}
BENCHMARK(BM_WholeFacePedalScopeOneSecond1x)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

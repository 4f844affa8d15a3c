// Faceplate drawing cost at the faceplate's design size (1051.95 × 735.06 points) at 2×, as milliseconds per
// frame: the kit gallery with a row of extra panels, one knob that turns and one small scene on a 1/30 s
// timeline, and each themed face's tick. Frames come from a frame renderer, which paints only what changed since
// the frame before.
#include "platform/foundation/Log.h"
#include "platform/foundation/Observable.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "platform/media/AudioOutput.h"
#include "platform/ui/FrameRenderer.h"
#include "tests/support/Harness.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/Timeline.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RigStore.h"
#include "src/controller/AURigBackend.h"
#include "src/controller/RigController.h"
#include "src/ui/faces/HotSpringsFace.h"
#include "src/ui/faces/HourglassFace.h"
#include "src/ui/faces/LighthouseFace.h"
#include "src/ui/faces/QuartzFace.h"
#include "src/ui/faces/SaharaFace.h"
#include "src/ui/faces/WirelessFace.h"
#include "tests/support/KitGallery.h"
#include "src/ui/kit/Knob.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Panel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace ui;

const Size kFaceplate{1051.95, 735.06};

// The value of the knob that turns.
struct Dial final : fnd::ObservableObject {
  fnd::Published<double> value{*this, 0.3};
};

// One knob reading the dial.
struct TurningKnob {
  std::shared_ptr<Dial> dial;
  View body(Scope& scope) const {
    scope.observe(dial);
    return k72::Knob{
        .label = "GAIN", .value = *dial->value, .size = 40, .enabled = true, .home = 0.5, .set = [](double) {}};
  }
};

// A small animated scene: a needle sweeping a dial face, drawn anew on every tick of its timeline.
View sweepingNeedle() {
  return TimelineView(TimelineSchedule::periodic(0, 1.0 / 30), [](const TimelineContext& t) {
    double angle = std::fmod(t.time, 2.0) * 3.14159265;
    return ZStack({Circle().fill(k72::Palette::chassis), Capsule()
                                                             .fill(k72::Palette::accent)
                                                             .frame(3, 18)
                                                             .offset(0, -9)
                                                             .rotationEffect(Angle::ofRadians(angle))})
        .frame(44, 44);
  });
}

struct Faceplate {
  std::shared_ptr<Dial> dial;
  View body() const {
    auto panel = [](const char* title, View content) {
      return View(k72::Panel{title, std::nullopt, false, [] {}, content}).frame({.maxWidth = kInfinity});
    };
    View extra = HStack(
        {.alignment = VerticalAlignment::top, .spacing = 10},
        {panel("DRIVE",
               HStack({TurningKnob{dial},
                       k72::Knob{.label = "TONE", .value = 0.6, .size = 40, .enabled = true, .home = 0.5, .set = {}}})),
         panel("TIME",
               HStack({sweepingNeedle(),
                       k72::Knob{.label = "MIX", .value = 0.2, .size = 40, .enabled = true, .home = 0.5, .set = {}}})),
         panel(
             "OUT",
             HStack({k72::Knob{.label = "LEVEL", .value = 0.8, .size = 40, .enabled = true, .home = 0.5, .set = {}},
                     k72::Knob{.label = "PAN", .value = 0.5, .size = 40, .enabled = true, .home = 0.5, .set = {}}}))});
    return ZStack({View(k72::KitGallery{}), VStack({Spacer(), extra.padding(16)})});
  }
};

struct Bench {
  std::shared_ptr<Dial> dial = std::make_shared<Dial>();
  Harness h{Faceplate{dial}, kFaceplate};
  FrameRenderer renderer{h.measurer()};
  Bench() {
    renderer.render(h.runtime(), 2);
    if (const char* dir = std::getenv("K72_BENCH_PNG")) renderer.image().writePng(std::string(dir) + "/faceplate.png");
  }
};

// The whole window painted again (as after the window was covered), unchanged subtrees drawn from images.
void BM_FaceplateFullFrame2x(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.renderer.reset();
    benchmark::DoNotOptimize(b.renderer.render(b.h.runtime(), 2).pixels.data());
  }
}
BENCHMARK(BM_FaceplateFullFrame2x)->Unit(benchmark::kMillisecond);

// Everything painted from nothing, no image of an earlier frame at hand (a window's very first frame).
void BM_FaceplateFirstFrame2x(benchmark::State& state) {
  Bench b;
  b.renderer.setCachesLayers(false);
  for (auto _ : state) {
    b.renderer.reset();
    benchmark::DoNotOptimize(b.renderer.render(b.h.runtime(), 2).pixels.data());
  }
}
BENCHMARK(BM_FaceplateFirstFrame2x)->Unit(benchmark::kMillisecond);

// Every view rebuilt from its values, as after a change every view reads, then painted whole.
void BM_FaceplateRebuildAndFullFrame2x(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.h.runtime().invalidate();
    b.renderer.reset();
    benchmark::DoNotOptimize(b.renderer.render(b.h.runtime(), 2).pixels.data());
  }
}
BENCHMARK(BM_FaceplateRebuildAndFullFrame2x)->Unit(benchmark::kMillisecond);

// One knob turns a little each frame.
void BM_FaceplateKnobTurn2x(benchmark::State& state) {
  Bench b;
  double v = 0;
  for (auto _ : state) {
    v = std::fmod(v + 0.01, 1.0);
    b.dial->value.set(v);
    benchmark::DoNotOptimize(b.renderer.render(b.h.runtime(), 2).pixels.data());
  }
}
BENCHMARK(BM_FaceplateKnobTurn2x)->Unit(benchmark::kMillisecond);

// The 1/30 s timeline ticks once per frame.
void BM_FaceplateTimelineTick2x(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.h.clock().advance(1.0 / 30);
    benchmark::DoNotOptimize(b.renderer.render(b.h.runtime(), 2).pixels.data());
  }
}
BENCHMARK(BM_FaceplateTimelineTick2x)->Unit(benchmark::kMillisecond);

// Rebuild and layout alone, without painting.
void BM_FaceplateLayout(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.h.runtime().invalidate();
    b.h.runtime().update();
  }
}
BENCHMARK(BM_FaceplateLayout)->Unit(benchmark::kMillisecond);

// A themed face on the faceplate over a controller on an effect unit whose board holds that face's pedal,
// switched on so its scene moves, on private services that write nothing.
struct FaceBench {
  fnd::MemoryDefaults group, standard;
  fnd::MemoryLog log;
  std::shared_ptr<fnd::LocalNotificationCenter> center = std::make_shared<fnd::LocalNotificationCenter>();
  k72::RigStore store{&group, standard, center, log};
  fnd::ManualExecutor mirror, main;
  std::shared_ptr<k72::K72AudioUnit> unit;
  std::shared_ptr<k72::AURigBackend> backend;
  std::shared_ptr<k72::RigController> controller;
  std::unique_ptr<Harness> h;
  std::unique_ptr<FrameRenderer> renderer;
  FaceBench(k72::PedalKind kind, View face, const char* name) {
    const au::ComponentDescription effect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};
    k72::K72AudioUnit::Services us{fnd::Bundle(fnd::Bundle::main().folder()),
                                   [] { return std::optional<std::filesystem::path>("/nonexistent-k72-irs"); }, &store,
                                   &mirror, 1.5};
    unit = std::make_shared<k72::K72AudioUnit>(effect, 0, us);
    backend = std::make_shared<k72::AURigBackend>(unit);
    k72::Rig rig;
    rig.chain = {k72::PedalConfig::defaults(kind, true)};
    controller = k72::RigController::make(
        backend, true, rig,
        k72::RigController::Services{&main, &main, &standard, &store, std::make_shared<media::SilentOutput>()});
    controller->selectedPedal.set(kind);
    h = std::make_unique<Harness>(
        ZStack({View(k72::Palette::chassis), face.frame(430, 330).environmentObject(controller)}), kFaceplate);
    renderer = std::make_unique<FrameRenderer>(h->measurer());
    renderer->render(h->runtime(), 2);
    if (const char* dir = std::getenv("K72_BENCH_PNG"))
      renderer->image().writePng(std::string(dir) + "/" + name + ".png");
  }
  // One tick of the face: the clock stepped to the next wake its timelines ask for, the frame drawn.
  void tick() {
    const std::optional<double> wake = h->runtime().nextWakeTime();
    const double now = h->clock().now();
    h->clock().advance((wake ? std::max(*wake, now) : now + 1.0 / 15) - now + 1e-6);
    benchmark::DoNotOptimize(renderer->render(h->runtime(), 2).pixels.data());
  }
};

// The Sahara face painted whole, nothing kept from the frame before.
void BM_SaharaFaceFirstFrame2x(benchmark::State& state) {
  FaceBench b(k72::PedalKind::caravan, k72::SaharaFace{}, "sahara");
  b.renderer->setCachesLayers(false);
  for (auto _ : state) {
    b.renderer->reset();
    benchmark::DoNotOptimize(b.renderer->render(b.h->runtime(), 2).pixels.data());
  }
}
BENCHMARK(BM_SaharaFaceFirstFrame2x)->Unit(benchmark::kMillisecond);

// Each face's tick: its scene drawn anew, the rest of the face kept.
template <class Face>
void faceTick(benchmark::State& state, k72::PedalKind kind, const char* name) {
  FaceBench b(kind, Face{}, name);
  for (auto _ : state) b.tick();
}
void BM_SaharaFaceTick2x(benchmark::State& s) { faceTick<k72::SaharaFace>(s, k72::PedalKind::caravan, "sahara"); }
void BM_QuartzFaceTick2x(benchmark::State& s) { faceTick<k72::QuartzFace>(s, k72::PedalKind::quartz, "quartz"); }
void BM_HotSpringsFaceTick2x(benchmark::State& s) {
  faceTick<k72::HotSpringsFace>(s, k72::PedalKind::springs, "hot-springs");
}
void BM_LighthouseFaceTick2x(benchmark::State& s) {
  faceTick<k72::LighthouseFace>(s, k72::PedalKind::lighthouse, "lighthouse");
}
void BM_HourglassFaceTick2x(benchmark::State& s) {
  faceTick<k72::HourglassFace>(s, k72::PedalKind::hourglass, "hourglass");
}
void BM_WirelessFaceTick2x(benchmark::State& s) {
  faceTick<k72::WirelessFace>(s, k72::PedalKind::wireless, "wireless");
}
BENCHMARK(BM_SaharaFaceTick2x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuartzFaceTick2x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotSpringsFaceTick2x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LighthouseFaceTick2x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HourglassFaceTick2x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WirelessFaceTick2x)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

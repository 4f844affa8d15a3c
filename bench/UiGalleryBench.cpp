// Faceplate drawing cost: the kit gallery rebuilt, laid out and painted at 2× on the Cairo back end, as
// milliseconds per frame (a 30 fps animation should spend well under 8 ms here).
#include "platform/ui/Harness.h"
#include "src/ui/kit/KitGallery.h"

#include <benchmark/benchmark.h>

namespace {

const ui::Size kGallerySize{900, 640};

// Every frame starts from scratch: the views are rebuilt from their values and laid out again.
void BM_GalleryLayoutAndPaint2x(benchmark::State& state) {
  ui::Harness h(k72::KitGallery{}, kGallerySize);
  for (auto _ : state) {
    h.runtime().invalidate();
    ui::Image frame = h.render(2);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_GalleryLayoutAndPaint2x)->Unit(benchmark::kMillisecond);

// Rebuild and layout alone, without painting.
void BM_GalleryLayout(benchmark::State& state) {
  ui::Harness h(k72::KitGallery{}, kGallerySize);
  for (auto _ : state) {
    h.runtime().invalidate();
    h.runtime().update();
  }
}
BENCHMARK(BM_GalleryLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

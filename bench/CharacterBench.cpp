// Cost per sample of each themed pedal kernel alone, one stereo stream at 48 kHz, default knobs.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchInput.h"
#include "src/dsp/Caravan.h"
#include "src/dsp/DenormalGuard.h"
#include "src/dsp/Hourglass.h"
#include "src/dsp/Lighthouse.h"
#include "src/dsp/Quartz.h"
#include "src/dsp/Soak.h"
#include "src/dsp/Wireless.h"
#include "src/rig/KnobTaper.h"

namespace {

using namespace k72;

using k72bench::guitarInput;
using k72bench::kRate;
constexpr int kBlock = 256;

// One overload per kernel type gives perSample a single call form; Soak and Hourglass take a third
// argument, held at 1 here.
Stereo run(Quartz& k, float l, float r) { return k.process(l, r); }
Stereo run(Soak& k, float l, float r) { return k.process(l, r, 1.0f); }
Stereo run(Caravan& k, float l, float r) { return k.process(l, r); }
Stereo run(Lighthouse& k, float l, float r) { return k.process(l, r); }
Stereo run(Hourglass& k, float l, float r) { return k.process(l, r, 1.0f); }
Stereo run(Wireless& k, float l, float r) { return k.process(l, r); }

// The caller prepares the kernel first. Its state carries over from one iteration to the next, so
// later blocks run on a kernel already full of signal.
template <typename Kernel>
void perSample(benchmark::State& state, Kernel& kernel) {
  const std::vector<float> in = guitarInput();
  size_t pos = 0;
  float sink = 0.0f;
  for (auto _ : state) {
    // Built once per block, so its cost is spread over 256 samples.
    DenormalGuard guard;
    for (int i = 0; i < kBlock; ++i) {
      const float x = in[pos];
      // Wraps sample by sample, so the input length need not be a multiple of the block; the 96000
      // samples last 375 blocks.
      pos = pos + 1 == in.size() ? 0 : pos + 1;
      const Stereo y = run(kernel, x, x);
      // Summing both channels into a value the compiler must keep stops it from dropping either
      // one's work.
      sink += y.l + y.r;
    }
    benchmark::DoNotOptimize(sink);
  }
  const double samples = double(state.iterations()) * kBlock;
  state.counters["xRealTime"] = benchmark::Counter(samples / static_cast<double>(kRate), benchmark::Counter::kIsRate);
  // The inverted rate is time over samples × 1e-9: a million samples in 0.05 s give 0.001 / 0.05 =
  // 0.02, inverted to 50 ns.
  state.counters["nsPerSample"] =
      benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Knob targets as the chain derives them from the default rig values.
void BM_Quartz(benchmark::State& state) {
  Quartz k;
  k.prepare(kRate);
  // Milliseconds to samples: 250 ms would be 12000 at 48 kHz.
  k.stepSamples = quartzTaperMs(0.45f) * 0.001f * kRate;
  // The level is the knob squared, 0.1225.
  k.lapLevel = 0.35f * 0.35f;
  k.swing = 0.6f * 0.15f;
  perSample(state, k);
}

// From here down the kernels run on what construction and prepare leave in them.
void BM_Soak(benchmark::State& state) {
  Soak k;
  k.prepare(kRate);
  perSample(state, k);
}

void BM_Caravan(benchmark::State& state) {
  Caravan k;
  k.prepare(kRate);
  perSample(state, k);
}

void BM_Lighthouse(benchmark::State& state) {
  Lighthouse k;
  k.prepare(kRate);
  perSample(state, k);
}

void BM_Hourglass(benchmark::State& state) {
  Hourglass k;
  k.prepare(kRate);
  perSample(state, k);
}

void BM_Wireless(benchmark::State& state) {
  Wireless k;
  k.prepare(kRate);
  perSample(state, k);
}

BENCHMARK(BM_Quartz);
BENCHMARK(BM_Soak);
BENCHMARK(BM_Caravan);
BENCHMARK(BM_Lighthouse);
BENCHMARK(BM_Hourglass);
BENCHMARK(BM_Wireless);

}  // namespace

BENCHMARK_MAIN();

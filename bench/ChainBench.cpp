// Multiples of real time of the whole chain for one stereo stream at 48 kHz.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchInput.h"
#include "src/dsp/ChainKernel.h"
#include "src/dsp/DenormalGuard.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/RigParams.h"
#include "src/rig/Rig.h"

namespace {

using namespace k72;

using k72bench::guitarInput;
using k72bench::kRate;
constexpr int kBlock = 256;

// A decaying noise burst, like a measured cabinet response.
std::vector<float> syntheticIR(int taps) {
  std::vector<float> ir(static_cast<std::size_t>(taps));
  XorShift32 rng{2463534242u};
  for (int i = 0; i < taps; ++i) {
    const float noise = static_cast<float>(rng.next()) / 4294967296.0f - 0.5f;
    ir[static_cast<std::size_t>(i)] = noise * std::exp(-static_cast<float>(i) / (0.15f * static_cast<float>(taps)));
  }
  return ir;
}

Rig deluxeClean() {
  for (const Rig& rig : Rig::factory())
    if (rig.name == "DELUXE CLEAN") return rig;
  return Rig();
}

Rig board(std::initializer_list<PedalKind> kinds, bool ampOn = true) {
  Rig rig = deluxeClean();
  rig.chain.clear();
  for (PedalKind kind : kinds) rig.chain.push_back(PedalConfig::defaults(kind, true));
  rig.amp.on = ampOn;
  return rig;
}

// The six classic pedals.
Rig classicBoard() {
  using K = PedalKind;
  return board({K::reverb, K::delay, K::fuzz, K::chorus, K::comp, K::drive});
}

// The kernels from the costliest down, as BM_OnePedal measures them on the development machine:
// caravan, springs, lighthouse, reverb, wireless, fuzz, comp, hourglass, drive, delay, chorus, quartz.
// (c): the six classic pedals with the themed ones replacing the lightest: the six costliest.
Rig heaviestSix() {
  using K = PedalKind;
  return board({K::reverb, K::fuzz, K::caravan, K::springs, K::lighthouse, K::wireless});
}

// A full board (a rig holds eight pedals at most): the eight costliest.
Rig heaviestEight() {
  using K = PedalKind;
  return board({K::comp, K::fuzz, K::caravan, K::springs, K::lighthouse, K::hourglass, K::wireless, K::reverb});
}

// The heaviest board as players build it: reverb, fuzz, Sahara, Hot Springs, Lighthouse,
// Wireless, chorus and delay.
Rig playersHeaviestEight() {
  using K = PedalKind;
  return board({K::reverb, K::fuzz, K::caravan, K::springs, K::lighthouse, K::wireless, K::chorus, K::delay});
}

void runChain(benchmark::State& state, const Rig& rig, bool withIR, bool perSample = false, bool blockTimes = false) {
  auto params = std::make_unique<RigParams>();
  auto chain = std::make_unique<ChainKernel>();
  chain->prepare(kRate);
  int irCount = 0;
  Rig applied = rig;
  if (withIR) {
    chain->amp.setIRBank({syntheticIR(1024)});
    irCount = 1;
    applied.amp.cabIR = 1;
  }
  params->apply(applied, irCount);
  const std::vector<float> in = guitarInput();
  std::vector<float> outL(kBlock), outR(kBlock);
  std::size_t pos = 0;
  std::vector<double> times;
  if (blockTimes) times.reserve(1u << 20);
  for (auto _ : state) {
    const auto started = blockTimes ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    DenormalGuard guard;
    chain->beginRender(*params);
    if (perSample) {
      for (int i = 0; i < kBlock; ++i) {
        const Stereo y =
            chain->process(*params, in[pos + static_cast<std::size_t>(i)], in[pos + static_cast<std::size_t>(i)]);
        outL[static_cast<std::size_t>(i)] = y.l;
        outR[static_cast<std::size_t>(i)] = y.r;
      }
    } else {
      chain->processBlock(*params, &in[pos], &in[pos], outL.data(), outR.data(), kBlock);
    }
    pos = pos + 2 * kBlock > in.size() ? 0 : pos + kBlock;
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    if (blockTimes && times.size() < times.capacity())
      times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  if (blockTimes && !times.empty()) {
    // How much longer the slowest blocks take than a typical one: the margin a host's deadline needs.
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["p99/median"] = median > 0.0 ? p99 / median : 0.0;
  }
  // Seconds of audio per second of wall time: the multiple of real time.
  state.counters["xRealTime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBlock / static_cast<double>(kRate), benchmark::Counter::kIsRate);
}

void BM_DeluxeCleanBuiltInCabinet(benchmark::State& state) { runChain(state, deluxeClean(), false); }
void BM_DeluxeClean1024TapIR(benchmark::State& state) { runChain(state, deluxeClean(), true); }
void BM_ClassicBoard1024TapIR(benchmark::State& state) { runChain(state, classicBoard(), true); }
void BM_HeaviestSix1024TapIR(benchmark::State& state) { runChain(state, heaviestSix(), true); }
void BM_HeaviestEight1024TapIR(benchmark::State& state) { runChain(state, heaviestEight(), true); }
// The same render as (b) through the one-frame call, for comparison.
void BM_DeluxeClean1024TapIRPerFrame(benchmark::State& state) { runChain(state, deluxeClean(), true, true); }
// One pedal engaged, amp off: what each kernel costs (the looper, 5, runs nothing: the bare chain).
void BM_OnePedal(benchmark::State& state) {
  runChain(state, board({static_cast<PedalKind>(state.range(0))}, false), false);
}

void BM_PlayersHeaviestEight1024TapIR(benchmark::State& state) { runChain(state, playersHeaviestEight(), true); }
// Per-block times of (b): the spread between a typical block and the slowest ones.
void BM_DeluxeClean1024TapIRBlockTimes(benchmark::State& state) { runChain(state, deluxeClean(), true, false, true); }

BENCHMARK(BM_DeluxeCleanBuiltInCabinet);
BENCHMARK(BM_DeluxeClean1024TapIR);
BENCHMARK(BM_ClassicBoard1024TapIR);
BENCHMARK(BM_HeaviestSix1024TapIR);
BENCHMARK(BM_HeaviestEight1024TapIR);
BENCHMARK(BM_PlayersHeaviestEight1024TapIR);
BENCHMARK(BM_DeluxeClean1024TapIRPerFrame);
BENCHMARK(BM_DeluxeClean1024TapIRBlockTimes);
BENCHMARK(BM_OnePedal)->DenseRange(0, 12);

}  // namespace

BENCHMARK_MAIN();

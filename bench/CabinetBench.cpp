// The cabinet convolution alone (direct dot product over every tap vs. the partitioned convolver), and the
// whole amp with a 1024-tap cabinet as the chain runs it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "src/dsp/AmpSim.h"
#include "src/dsp/CabIR.h"
#include "src/dsp/DenormalGuard.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/Simd.h"
#include "tests/support/TestSignals.h"

namespace {

using namespace k72;

constexpr int kBlock = 256;

using k72test::noise;

// Four-way SIMD dot product, n a multiple of 16.
float dot(const float* a, const float* b, int n) {
  V4 s0{}, s1{}, s2{}, s3{};
  for (int i = 0; i < n; i += 16) {
    s0 += load4(a + i) * load4(b + i);
    s1 += load4(a + i + 4) * load4(b + i + 4);
    s2 += load4(a + i + 8) * load4(b + i + 8);
    s3 += load4(a + i + 12) * load4(b + i + 12);
  }
  const V4 s = (s0 + s1) + (s2 + s3);
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// Every tap as one dot product per sample over a doubled history.
void BM_Direct(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  AlignedFloats rev(static_cast<std::size_t>(taps));
  const std::vector<float> ir = noise(taps, 7);
  for (int i = 0; i < taps; ++i) rev[static_cast<std::size_t>(i)] = ir[static_cast<std::size_t>(taps - 1 - i)];
  AlignedFloats hist(static_cast<std::size_t>(2 * taps), 0.0f);
  const std::vector<float> in = noise(kBlock, 11);
  int write = 0;
  float sink = 0.0f;
  for (auto _ : state) {
    for (float x : in) {
      hist[static_cast<std::size_t>(write)] = x;
      hist[static_cast<std::size_t>(write + taps)] = x;
      write = write + 1 == taps ? 0 : write + 1;
      sink += dot(&hist[static_cast<std::size_t>(write)], rev.data(), taps);
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// The convolver as the amp runs it: chunks of 16 samples.
void BM_Partitioned(benchmark::State& state) {
  CabIR ir(noise(static_cast<int>(state.range(0)), 7));
  const std::vector<float> in = noise(kBlock, 11);
  float chunk[kMaxChunk];
  float sink = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < kBlock; i += kMaxChunk) {
      std::copy(in.begin() + i, in.begin() + i + kMaxChunk, chunk);
      ir.processBlock(chunk, kMaxChunk);
      sink += chunk[0];
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// The convolver one sample at a time.
void BM_PartitionedPerSample(benchmark::State& state) {
  CabIR ir(noise(static_cast<int>(state.range(0)), 7));
  const std::vector<float> in = noise(kBlock, 11);
  float sink = 0.0f;
  for (auto _ : state) {
    for (float x : in) sink += ir.process(x);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// The amp at the side-by-side rig's settings (spring on, tremolo off) with a 1024-tap cabinet: one
// control step and one 16-frame chunk at a time, 256 frames per iteration.
void BM_AmpWithImpulseResponse(benchmark::State& state) {
  DenormalGuard guard;
  AmpSim amp;
  amp.prepare(48000.0f);
  std::vector<float> h = noise(1024, 7);
  for (std::size_t n = 0; n < h.size(); ++n) h[n] *= 0.05f * std::exp(-static_cast<float>(n) / 200.0f);
  amp.setIRBank({h});
  AmpControls c;
  c.cabIndex = 1;
  c.volume = 0.45f;
  const std::vector<float> in = noise(kBlock, 11, 0.3f);
  float sink = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < kBlock; i += kMaxChunk) {
      amp.control(c);
      float l[kMaxChunk], r[kMaxChunk];
      std::copy(in.begin() + i, in.begin() + i + kMaxChunk, l);
      std::copy(in.begin() + i, in.begin() + i + kMaxChunk, r);
      amp.processBlock(l, r, kMaxChunk);
      sink += l[0] + r[0];
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

BENCHMARK(BM_Direct)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Partitioned)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_PartitionedPerSample)->Arg(1024);
BENCHMARK(BM_AmpWithImpulseResponse);

}  // namespace

BENCHMARK_MAIN();

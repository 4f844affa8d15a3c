// Multiples of real time of the string synthesizer with every string ringing, one stream at 48 kHz.
#include <benchmark/benchmark.h>

#include "src/dsp/DenormalGuard.h"
#include "src/dsp/StringBank.h"

namespace {

using namespace k72;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;

// An open E chord (guitar; `up` semitones higher, where the loops get short) or the four open
// strings (bass), plucked again every second so every voice keeps sounding; one drain per block as
// the render path does, then the block in one call or (perSample) one call per sample.
void ringing(benchmark::State& state, bool bass, bool perSample = false, float up = 0.0f) {
  StringBank bank;
  bank.prepare(kRate);
  bank.setBass(bass);
  const float chord[6] = {40.0f, 47.0f, 52.0f, 56.0f, 59.0f, 64.0f};
  const int strings = bass ? 4 : 6;
  int untilPluck = 0;
  float sink = 0.0f;
  float out[kBlock];
  for (auto _ : state) {
    DenormalGuard guard;
    if (untilPluck <= 0) {
      for (int s = 0; s < strings; ++s)
        bank.pluck(s, bass ? float(StringBank::openNote(true, s)) : chord[s] + up, 0.8f);
      untilPluck = int(kRate);
    }
    bank.drainCommands();
    if (perSample) {
      for (int i = 0; i < kBlock; ++i) out[i] = bank.renderSample();
    } else {
      bank.renderBlock(out, kBlock);
    }
    for (int i = 0; i < kBlock; ++i) sink += out[i];
    untilPluck -= kBlock;
    benchmark::DoNotOptimize(sink);
  }
  const double samples = double(state.iterations()) * kBlock;
  state.counters["xRealTime"] = benchmark::Counter(samples / static_cast<double>(kRate), benchmark::Counter::kIsRate);
  state.counters["nsPerSample"] =
      benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GuitarSixStrings(benchmark::State& state) { ringing(state, false); }
void BM_BassFourStrings(benchmark::State& state) { ringing(state, true); }
void BM_GuitarSixStringsPerSample(benchmark::State& state) { ringing(state, false, true); }
// Three octaves up: loops of 18 to 73 samples, read in several runs per stretch.
void BM_GuitarSixStringsThreeOctavesUp(benchmark::State& state) { ringing(state, false, false, 36.0f); }

BENCHMARK(BM_GuitarSixStrings);
BENCHMARK(BM_BassFourStrings);
BENCHMARK(BM_GuitarSixStringsPerSample);
BENCHMARK(BM_GuitarSixStringsThreeOctavesUp);

}  // namespace

BENCHMARK_MAIN();

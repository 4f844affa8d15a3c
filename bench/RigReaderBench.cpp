// Restoring a damaged rig of about 1 MiB, the largest document the readers accept: the lenient reader runs
// on the host's thread when a project restores state, so it must finish in a few tens of milliseconds.
#include <benchmark/benchmark.h>

#include <string>

#include "src/rig/Rig.h"

namespace {

using namespace k72;

// Appends `,"<prefix><i>":<value>` until the document, closed by `tail`, reaches the size cap.
void fillToCap(std::string& doc, const std::string& prefix, const std::string& value, const std::string& tail) {
  for (int i = 0;; ++i) {
    const std::string item = ",\"" + prefix + std::to_string(i) + "\":" + value;
    if (doc.size() + item.size() + tail.size() > Rig::maxJSONBytes) break;
    doc += item;
  }
  doc += tail;
}

// A name held as a number, then unknown keys up to the cap: the strict decode fails and the whole
// document goes through the repair.
std::string unknownKeys() {
  std::string doc = R"({"name":1)";
  fillToCap(doc, "k", "0", "}");
  return doc;
}

// A valid rig followed by unknown keys: the strict decode reads it.
std::string validWithUnknownKeys() {
  std::string doc = *Rig::factory()[7].encode();
  doc.pop_back();
  fillToCap(doc, "k", "0", "}");
  return doc;
}

// Broken known keys everywhere: a long chain whose pedals have unknown kinds, text for "enabled" and knobs
// that are not numbers (so the chain is rejected whole), an amp with broken and unknown keys, a ts as text.
std::string brokenKnownKeys() {
  std::string doc = R"({"name":"BROKEN","ts":"now","amp":{"volume":"loud","treble":0.9,"on":3,"cabIR":{})";
  for (int i = 0; i < 2000; ++i) doc += ",\"a" + std::to_string(i) + "\":[1]";
  doc += R"(},"chain":[{"kind":1,"enabled":true,"knobs":[0.5]})";
  const std::string pedals[] = {R"({"kind":42,"enabled":true,"knobs":[]})", R"({"kind":2,"enabled":"on","knobs":[]})",
                                R"({"kind":3,"enabled":true,"knobs":["x",0.5]})",
                                R"({"kind":4,"enabled":false,"knobs":[0.1,0.2],"color":"red"})"};
  for (int i = 0;; ++i) {
    const std::string& pedal = pedals[i % 4];
    if (doc.size() + pedal.size() + 3 > Rig::maxJSONBytes) break;
    doc += "," + pedal;
  }
  return doc + "]}";
}

// A library list of small damaged rigs, each with broken known keys.
std::string brokenList() {
  const std::string rig =
      R"({"name":"R","ts":"x","chain":[{"kind":2,"enabled":"on","knobs":[]}],"amp":{"volume":"v","treble":0.9},"z":1})";
  std::string doc = "[" + rig;
  while (doc.size() + rig.size() + 2 <= Rig::maxJSONBytes) doc += "," + rig;
  return doc + "]";
}

void BM_RestoreUnknownKeys(benchmark::State& state) {
  const std::string doc = unknownKeys();
  const Rig base;
  for (auto _ : state) benchmark::DoNotOptimize(Rig::decodeLeniently(doc, base));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_RestoreUnknownKeys)->Unit(benchmark::kMillisecond);

void BM_RestoreValidWithUnknownKeys(benchmark::State& state) {
  const std::string doc = validWithUnknownKeys();
  const Rig base;
  for (auto _ : state) benchmark::DoNotOptimize(Rig::decodeLeniently(doc, base));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_RestoreValidWithUnknownKeys)->Unit(benchmark::kMillisecond);

void BM_RestoreBrokenKnownKeys(benchmark::State& state) {
  const std::string doc = brokenKnownKeys();
  const Rig base;
  for (auto _ : state) benchmark::DoNotOptimize(Rig::decodeLeniently(doc, base));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_RestoreBrokenKnownKeys)->Unit(benchmark::kMillisecond);

void BM_RestoreBrokenList(benchmark::State& state) {
  const std::string doc = brokenList();
  const Rig base;
  for (auto _ : state) benchmark::DoNotOptimize(Rig::decodeArrayLeniently(doc, base));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_RestoreBrokenList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Benchmark host for LV2 plug-ins: runs each plug-in by URI with the usual host features over a WAV,
// a MIDI file or built-in material, and reports the median and 99th-percentile time per block and
// the multiple of real time, so that K-72 can be measured beside other amp simulators in one run.
#include "hosts/cli/Lv2Host.h"
#include "hosts/cli/OfflineRender.h"
#include "platform/media/Resampler.h"
#include "platform/media/SoundFile.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace k72cli;

struct Settings {
  double rate = 48000.0;
  std::uint32_t block = 256;
  double seconds = 10.0;
  std::string input;
  std::string rigJson;       // handed to the K-72 plug-ins as their saved rig; empty: their own default
  bool chord = false;        // six strings held instead of the demo phrase
  double floorMicros = 0.0;  // > 0: time a plain arithmetic loop of this length per block instead
  std::vector<std::string> uris;
};

constexpr std::uintmax_t kMaxRigFileBytes = 1u << 20;

std::string readRigFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw std::runtime_error("no rig file at " + path);
  if (std::filesystem::file_size(path, ec) > kMaxRigFileBytes || ec)
    throw std::runtime_error(path + " is too large for a rig file");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) throw std::runtime_error("could not read " + path);
  return text.str();
}

// Six strings of an open E chord struck together and held, struck again every two seconds so that
// they keep ringing for the whole run.
Phrase heldChord(double seconds) {
  const std::uint8_t notes[] = {40, 45, 52, 56, 59, 64};
  Phrase p;
  for (double t = 0.0; t < seconds; t += 2.0) {
    if (t > 0.0)
      for (std::uint8_t n : notes) p.events.push_back({t, 3, {0x80, n, 0}});
    for (std::uint8_t n : notes) p.events.push_back({t, 3, {0x90, n, 100}});
  }
  p.seconds = seconds;
  return p;
}

// Plucked guitar-like material: decaying harmonic notes, a new one every quarter second.
std::vector<float> pluckedSignal(std::int64_t frames, double rate) {
  std::vector<float> x(std::size_t(frames), 0.0f);
  const double notes[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 196.0, 146.83};
  const auto step = std::int64_t(0.25 * rate);
  for (std::int64_t start = 0, k = 0; start < frames; start += step, ++k) {
    const double f = notes[k % 8];
    for (std::int64_t i = start; i < std::min(frames, start + std::int64_t(2.0 * rate)); ++i) {
      const double t = double(i - start) / rate;
      double s = 0.0;
      for (int h = 1; h <= 6; ++h) s += std::sin(2.0 * M_PI * f * h * t) / (h * h);
      x[std::size_t(i)] += float(0.25 * std::exp(-3.0 * t) * s);
    }
  }
  return x;
}

// The demo phrase repeated to fill `seconds`.
Phrase loopedPhrase(const Phrase& once, double seconds) {
  Phrase p;
  const double period = once.seconds + 1.0;
  for (double offset = 0.0; offset < seconds; offset += period)
    for (TimedMidi m : once.events) {
      m.seconds += offset;
      if (m.seconds < seconds) p.events.push_back(m);
    }
  p.seconds = seconds;
  return p;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

void bench(Lv2Host& host, const std::string& uri, const Settings& s) {
  Lv2Instance instance(host, uri, {s.rate, s.block, true});
  if (!s.rigJson.empty() && uri.rfind("urn:k72:", 0) == 0) {
    StateProperty rig{LV2_ATOM__String, std::vector<std::uint8_t>(s.rigJson.begin(), s.rigJson.end())};
    rig.bytes.push_back(0);
    if (!instance.restoreProperties({{"urn:k72:rig", rig}})) throw HostError("the plug-in did not take the rig");
  }
  RenderInput input;
  input.blockSize = s.block;
  input.frames = std::int64_t(s.seconds * s.rate);
  std::string extension = std::filesystem::path(s.input).extension().string();
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".mid" || extension == ".midi") {
    input.phrase = loopedPhrase(Phrase::fromMidiFile(s.input), s.seconds);
  } else if (!s.input.empty()) {
    auto sound = media::readSound(s.input);
    if (!sound) throw HostError("cannot read " + s.input);
    if (sound->sampleRate != s.rate) {
      auto converted = media::resample(sound->samples, sound->channels, sound->sampleRate, s.rate);
      if (!converted) throw HostError("cannot convert " + s.input);
      sound->samples = std::move(*converted);
    }
    for (int c = 0; c < std::min(sound->channels, 2); ++c) input.audio.push_back(sound->channel(c));
  } else if (!s.chord) {  // the held chord plays the strings alone: no audio to make
    input.audio.push_back(pluckedSignal(input.frames, s.rate));
    input.phrase = loopedPhrase(Phrase::demo(uri == "urn:k72:bass"), s.seconds);
  }
  if (s.chord) input.phrase = heldChord(s.seconds);
  // A short warm-up run first, so that first-touch costs do not count.
  RenderInput warm = input;
  warm.frames = std::min<std::int64_t>(input.frames, std::int64_t(s.rate));
  renderOffline(instance, warm);
  const RenderResult result = renderOffline(instance, input);
  const double blockSeconds = double(s.block) / s.rate;
  const double median = percentile(result.blockSeconds, 0.5), p99 = percentile(result.blockSeconds, 0.99);
  std::printf("%-44s %10.1f %10.1f %12.1f %10.1f\n", uri.c_str(), median * 1e6, p99 * 1e6,
              result.seconds > 0.0 ? double(input.frames) / s.rate / result.seconds : 0.0,
              median > 0.0 ? blockSeconds / median : 0.0);
}

// The machine's own floor for the spread of block times: a plain arithmetic loop that touches no
// memory, cut into "blocks" of about `micros` each and timed like a plug-in's run. Whatever its 99th
// percentile adds to its median comes from the machine (timer interrupts, the hypervisor, other
// processes), not from the code: a plug-in with the same median cannot show a smaller ratio here.
void benchFloor(const Settings& s) {
  const auto blocks = std::size_t(s.seconds * s.rate / double(s.block));
  // The start and the factor come from a volatile so that the compiler cannot fold the loop away.
  volatile float seed = 0.5f;
  float x = seed;
  const float factor = seed * 1.9f;
  const auto spin = [&x, factor](long steps) {
    for (long i = 0; i < steps; ++i) x = x * factor + 0.05f;
  };
  const auto time = [&spin](long steps) {
    const auto t0 = std::chrono::steady_clock::now();
    spin(steps);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  // Steps per block from the fastest of a few calibration runs, which are the least disturbed.
  constexpr long kCalibrationSteps = 1 << 20;
  double fastest = time(kCalibrationSteps);
  for (int i = 0; i < 8; ++i) fastest = std::min(fastest, time(kCalibrationSteps));
  const long steps = std::max(1L, long(s.floorMicros * 1e-6 / fastest * double(kCalibrationSteps)));
  std::vector<double> times;
  times.reserve(blocks);
  double total = 0.0;
  for (std::size_t b = 0; b < blocks; ++b) {
    times.push_back(time(steps));
    total += times.back();
  }
  const double blockSeconds = double(s.block) / s.rate;
  const double median = percentile(times, 0.5), p99 = percentile(times, 0.99);
  std::printf("%-44s %10.1f %10.1f %12.1f %10.1f\n", "floor", median * 1e6, p99 * 1e6,
              total > 0.0 ? double(blocks) * blockSeconds / total : 0.0, median > 0.0 ? blockSeconds / median : 0.0);
  volatile float sink = x;  // keeps the loop's result alive
  (void)sink;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    try {
      if (a == "--rate" && hasValue)
        s.rate = std::stod(args[++i]);
      else if (a == "--block" && hasValue)
        s.block = std::uint32_t(std::stoul(args[++i]));
      else if (a == "--seconds" && hasValue)
        s.seconds = std::stod(args[++i]);
      else if (a == "--input" && hasValue)
        s.input = args[++i];
      else if (a == "--rig" && hasValue)
        s.rigJson = readRigFile(args[++i]);
      else if (a == "--chord")
        s.chord = true;
      else if (a == "--floor" && hasValue)
        s.floorMicros = std::stod(args[++i]);
      else if (a.rfind("--benchmark", 0) == 0)
        continue;  // options meant for the other benchmarks
      else if (a.rfind("--", 0) == 0)
        throw std::invalid_argument(a);
      else
        s.uris.push_back(a);
    } catch (const std::runtime_error& e) {
      std::cerr << "k72_bench_lv2: " << e.what() << "\n";
      return 2;
    } catch (const std::exception&) {
      std::cerr << "usage: k72_bench_lv2 [--rate HZ] [--block N] [--seconds S] [--input FILE.wav|FILE.mid] "
                   "[--rig RIG.json] [--chord] [--floor MICROSECONDS] [PLUGIN_URI...]\n"
                   "  --rig: the K-72 plug-ins restore that rig first; --chord: six strings held (MIDI)\n"
                   "  --floor: time a plain arithmetic loop in blocks of that length instead of plug-ins: the\n"
                   "  spread of block times the machine itself gives\n  (without "
                   "URIs: the three K-72 plug-ins; any installed plug-in runs "
                   "by its URI)\n";
      return 2;
    }
  }
  if (!(s.rate >= 8000.0) || s.block == 0 || s.block > 16384 || !(s.seconds > 0.0) || !(s.seconds <= 3600.0)) {
    std::cerr << "k72_bench_lv2: bad rate, block or length\n";
    return 2;
  }
  if (s.floorMicros != 0.0) {
    if (!(s.floorMicros > 0.0 && s.floorMicros <= 1e5)) {
      std::cerr << "k72_bench_lv2: --floor takes a block time in microseconds, up to 100000\n";
      return 2;
    }
    std::printf("%-44s %10s %10s %12s %10s\n", "PLUGIN", "MEDIAN us", "P99 us", "x REALTIME", "x (MEDIAN)");
    benchFloor(s);
    return 0;
  }
  if (s.uris.empty()) s.uris = {"urn:k72:effect", "urn:k72:guitar", "urn:k72:bass"};
  try {
    std::optional<std::filesystem::path> ours;
    try {
      ours = k72BundleFolder();
    } catch (const HostError&) {
      // Not beside a build: the installed plug-ins only.
    }
    Lv2Host host(ours, true);
    std::printf("LV2 plug-ins, %.0f Hz, %u-frame blocks, %.1f s each (one stereo stream)\n", s.rate, s.block,
                s.seconds);
    std::printf("%-44s %10s %10s %12s %10s\n", "PLUGIN", "MEDIAN us", "P99 us", "x REALTIME", "x (MEDIAN)");
    int failures = 0;
    for (const std::string& uri : s.uris) {
      try {
        bench(host, uri, s);
      } catch (const HostError& e) {
        std::printf("%-44s %s\n", uri.c_str(), e.what());
        ++failures;
      }
    }
    return failures == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "k72_bench_lv2: " << e.what() << "\n";
    return 1;
  }
}

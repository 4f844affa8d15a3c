// The demo, render and install jobs, all driving the plug-ins through lilv as any host would, and the version line.
#include "hosts/cli/Commands.h"

#include "hosts/cli/FaceplatePages.h"
#include "hosts/cli/Lv2Host.h"
#include "hosts/cli/OfflineRender.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/media/Resampler.h"
#include "platform/media/SoundFile.h"
#include "src/manual/VantorVersionLine.h"
#include "src/rig/Rig.h"
#include "src/ui/manual/ManualSheetView.h"

#include <lv2/atom/atom.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <system_error>

namespace k72cli {

namespace fs = std::filesystem;
using k72::Rig;

namespace {

constexpr double kDemoRate = 48000.0;
constexpr std::uint32_t kMaxBlock = 8192;
constexpr std::uintmax_t kMaxRigFileBytes = 1u << 20;
// The frames of 16-bit stereo a WAV file's 32-bit sizes can hold, header and all.
constexpr double kMaxWavFrames = double((std::uint64_t(1) << 32) - 1024) / 4.0;

// A rig's JSON handed to the plug-in as its saved state, as a host restores a project.
void applyRigJson(Lv2Instance& instance, const std::string& json) {
  StateProperty rig{LV2_ATOM__String, std::vector<std::uint8_t>(json.begin(), json.end())};
  rig.bytes.push_back(0);
  if (!instance.restoreProperties({{"urn:k72:rig", rig}})) throw HostError("the plug-in did not take the rig");
}

const Rig& factoryRig(const std::string& name) {
  const std::string wanted = fnd::uppercased(name);
  for (const Rig& rig : Rig::factory())
    if (rig.name == wanted) return rig;
  std::string names;
  for (const Rig& rig : Rig::factory()) names += "\n  " + rig.name;
  throw HostError("no factory rig is called \"" + name + "\"; the factory rigs are:" + names);
}

// The JSON of a rig given by factory name or as a rig file.
std::string rigJson(const std::string& nameOrFile) {
  std::error_code ec;
  const fs::path path(nameOrFile);
  const bool looksLikeFile = path.has_extension() || nameOrFile.find('/') != std::string::npos;
  if (!fs::exists(path, ec)) {
    if (looksLikeFile) throw HostError("no rig file at " + nameOrFile);
    return *factoryRig(nameOrFile).encode();
  }
  if (!fs::is_regular_file(path, ec)) throw HostError(nameOrFile + " is not a file");
  if (fs::file_size(path, ec) > kMaxRigFileBytes || ec) throw HostError(nameOrFile + " is too large for a rig file");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) throw HostError("could not read " + nameOrFile);
  const std::string json = text.str();
  if (!Rig::decodeLeniently(json, Rig())) throw HostError(nameOrFile + " is not a rig file (no rig JSON object in it)");
  return json;
}

std::string formatDb(double db) {
  if (!std::isfinite(db)) return "  -inf";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%6.1f", db);
  return buffer;
}

std::string formatRate(double hz) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.0f Hz", hz);
  return buffer;
}

std::string formatSeconds(double seconds) {
  char buffer[48];
  if (seconds >= 3600.0)
    std::snprintf(buffer, sizeof buffer, "%.1f hours", seconds / 3600.0);
  else
    std::snprintf(buffer, sizeof buffer, "%.1f s", seconds);
  return buffer;
}

// The frames of a render, checked before any conversion: the whole render is held in memory and
// written as one 16-bit stereo WAV file, whose sizes are 32-bit, so a longer one (a MIDI note hours
// away, a huge input) is refused before it starts.
std::int64_t renderFrames(double frames, double rate) {
  if (!(frames <= kMaxWavFrames))
    throw HostError("the render would last " + formatSeconds(frames / rate) + ", longer than a WAV file holds at " +
                    formatRate(rate) + " (" + formatSeconds(kMaxWavFrames / rate) + ")");
  return std::int64_t(frames);
}

std::string fileName(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  return text;
}

struct TableRow {
  std::string rig, variant, file;
  double peak, rms, speed;
};

void printTable(const std::vector<TableRow>& rows) {
  std::printf("%-18s %-8s %9s %9s %12s  %s\n", "RIG", "VARIANT", "PEAK dB", "RMS dB", "SPEED x RT", "FILE");
  for (const TableRow& r : rows)
    std::printf("%-18s %-8s %9s %9s %12.1f  %s\n", r.rig.c_str(), r.variant.c_str(), formatDb(r.peak).c_str(),
                formatDb(r.rms).c_str(), r.speed, r.file.c_str());
}

// Renders through one plug-in with a rig and writes the WAV file; returns its table row.
TableRow renderToFile(Lv2Host& host, const std::string& uri, const std::string& variant, const Rig& rig,
                      RenderInput input, const fs::path& file, std::vector<std::vector<float>>* keep = nullptr) {
  Lv2Instance instance(host, uri, {kDemoRate, kMaxBlock, true});
  applyRigJson(instance, *rig.encode());
  const RenderResult result = renderOffline(instance, input);
  if (!media::writeWav16(file, result.channels, kDemoRate)) throw HostError("could not write " + file.string());
  const double audioSeconds = double(input.frames) / kDemoRate;
  if (keep) *keep = result.channels;
  return {rig.name,
          variant,
          file.filename().string(),
          peakDb(result.channels),
          rmsDb(result.channels),
          result.seconds > 0.0 ? audioSeconds / result.seconds : 0.0};
}

// A new folder for this run's files (never an existing one).
fs::path newRunFolder(const fs::path& parent) {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%y%m%d-%H%M%S", std::localtime(&now));
  fs::create_directories(parent);
  for (int n = 1; n < 1000; ++n) {
    const fs::path folder = parent / (std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : ""));
    if (::mkdir(folder.c_str(), 0755) == 0) return folder;
    if (errno != EEXIST) break;
  }
  throw HostError("could not make a new folder in " + parent.string());
}

// Where the demo's run folders go: beside the bundle in a build tree (build/release/demo); for an installed
// bundle, the user's data folder, since the bundle's own folder is one that LV2 hosts scan for bundles.
fs::path defaultDemoFolder(const fs::path& bundle) {
  std::error_code ec;
  if (fs::exists(bundle.parent_path() / "CMakeCache.txt", ec)) return bundle.parent_path() / "demo";
  return fnd::Paths::current().documents.parent_path() / "demo";
}

}  // namespace

int demoCommand(const std::vector<std::string>& args) {
  fs::path parent = defaultDemoFolder(k72BundleFolder());
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      parent = args[++i];
    } else {
      std::cerr << "usage: k72 demo [--out FOLDER]\n";
      return 2;
    }
  }
  Lv2Host host(k72BundleFolder());
  const fs::path folder = newRunFolder(parent);
  std::printf("K-72 demo: the built-in phrase through the plug-ins of %s, at %.0f Hz\n\n", k72BundleFolder().c_str(),
              kDemoRate);

  std::vector<TableRow> rows;
  std::vector<std::vector<float>> cleanGuitar;
  const double tail = 2.5;
  for (bool bass : {false, true}) {
    RenderInput input;
    input.phrase = Phrase::demo(bass);
    input.frames = std::int64_t((input.phrase.seconds + tail) * kDemoRate);
    input.blockSize = 512;
    const std::vector<std::string> rigs =
        bass ? std::vector<std::string>{"DELUXE CLEAN", "TREM ROOM", "FUZZ SUSTAIN"}
             : std::vector<std::string>{"DELUXE CLEAN", "EDGE OF BREAKUP", "FUZZ SUSTAIN", "HOT SPRINGS HAZE",
                                        "EMPTY HALL"};
    for (const std::string& name : rigs) {
      const Rig& rig = factoryRig(name);
      const std::string variant = bass ? "bass" : "guitar";
      const fs::path file = folder / (variant + "-" + fileName(rig.name) + ".wav");
      const bool keep = !bass && cleanGuitar.empty();
      rows.push_back(renderToFile(host, bass ? "urn:k72:bass" : "urn:k72:guitar", variant, rig, input, file,
                                  keep ? &cleanGuitar : nullptr));
    }
  }
  // The clean guitar take back through the effect, as a player re-amps a track.
  RenderInput reamp;
  reamp.audio = cleanGuitar;
  reamp.frames = std::int64_t(cleanGuitar[0].size());
  reamp.blockSize = 256;
  const Rig& wash = factoryRig("D1 WASH");
  rows.push_back(
      renderToFile(host, "urn:k72:effect", "effect", wash, reamp, folder / ("effect-" + fileName(wash.name) + ".wav")));
  printTable(rows);
  std::printf("(PEAK: the louder of the two channels; RMS: both channels together)\n");
  std::printf("\nWAV files in %s\n", folder.c_str());
  const std::vector<fs::path> pages = writeFaceplatePages(folder, k72BundleFolder());
  std::printf("Faceplate pages (PNG, %zu) in %s\n", pages.size(), folder.c_str());
  return 0;
}

int renderCommand(const std::vector<std::string>& args) {
  const char* usage =
      "usage: k72 render [--rig NAME|FILE] [--rate HZ] [--block N] [--bass] [--tail SECONDS] [--] INPUT OUTPUT.wav\n"
      "  INPUT is a WAV file (played through the effect) or a standard MIDI file (.mid, .midi: played on\n"
      "  the guitar, or on the bass with --bass). --rig takes a factory rig's name or a rig JSON file.\n";
  std::optional<std::string> rig;
  std::optional<double> rate;
  std::uint32_t block = 512;
  bool bass = false;
  double tail = 2.0;
  std::vector<std::string> paths;
  bool optionsEnded = false;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      const bool hasValue = i + 1 < args.size();
      if (optionsEnded) {
        paths.push_back(a);  // after "--", a name that starts with a dash is a file's
      } else if (a == "--") {
        optionsEnded = true;
      } else if (a == "--rig" && hasValue) {
        rig = args[++i];
      } else if (a == "--rate" && hasValue) {
        rate = std::stod(args[++i]);
      } else if (a == "--block" && hasValue) {
        // Checked before it is narrowed, so 4294967297 is not taken for 1; a negative count is refused too.
        const std::string& value = args[++i];
        const unsigned long long n = std::stoull(value);
        block = value.find('-') != std::string::npos || n > kMaxBlock ? 0 : std::uint32_t(n);
      } else if (a == "--tail" && hasValue) {
        tail = std::stod(args[++i]);
      } else if (a == "--bass") {
        bass = true;
      } else if (a == "-h" || a == "--help") {
        std::cout << usage;
        return 0;
      } else if (!a.empty() && a[0] == '-') {
        throw std::invalid_argument(a);
      } else {
        paths.push_back(a);
      }
    }
  } catch (const std::exception&) {
    std::cerr << "k72 render: bad option\n" << usage;
    return 2;
  }
  if (paths.size() != 2) {
    std::cerr << usage;
    return 2;
  }
  if (rate && !(*rate >= 8000.0 && *rate <= 384000.0)) {
    std::cerr << "k72 render: the rate must be 8000 to 384000 Hz\n";
    return 2;
  }
  if (block < 1 || block > kMaxBlock || !(tail >= 0.0 && tail <= 60.0)) {
    std::cerr << "k72 render: the block size must be 1 to " << kMaxBlock << " and the tail 0 to 60 s\n";
    return 2;
  }
  const fs::path in(paths[0]), out(paths[1]);
  std::error_code ec;
  if (!fs::is_regular_file(in, ec)) throw HostError("no input file at " + in.string());
  if (fs::exists(out, ec)) throw HostError(out.string() + " already exists (it is not replaced)");

  const std::string extension = fnd::asciiLowercased(in.extension().string());
  const bool midi = extension == ".mid" || extension == ".midi" || extension == ".smf";

  RenderInput input;
  input.blockSize = block;
  std::string uri;
  double renderRate;
  if (midi) {
    input.phrase = Phrase::fromMidiFile(in);
    renderRate = rate.value_or(kDemoRate);
    input.frames = renderFrames(std::ceil((input.phrase.seconds + tail) * renderRate), renderRate);
    uri = bass ? "urn:k72:bass" : "urn:k72:guitar";
  } else {
    // The header first: a file at a rate the plug-ins do not run at, or too long to render, is refused
    // before its samples are read.
    const std::optional<media::SoundInfo> info = media::soundInfo(in);
    if (!info || info->channels < 1 || !(info->sampleRate > 0.0))
      throw HostError(in.string() + " is not a sound file this program reads");
    renderRate = rate.value_or(info->sampleRate);
    if (!(renderRate >= 8000.0 && renderRate <= 384000.0))
      throw HostError(in.string() + " is at " + formatRate(info->sampleRate) +
                      "; the plug-ins run at 8000 to 384000 Hz (give --rate to convert it)");
    renderFrames(std::ceil(double(info->frames) * renderRate / info->sampleRate) + std::floor(tail * renderRate),
                 renderRate);
    std::optional<media::Sound> sound = media::readSound(in);
    if (!sound || sound->channels < 1) throw HostError(in.string() + " is not a sound file this program reads");
    if (renderRate != sound->sampleRate) {
      auto converted = media::resample(sound->samples, sound->channels, sound->sampleRate, renderRate);
      if (!converted) throw HostError("could not convert " + in.string() + " to " + formatRate(renderRate));
      sound->samples = std::move(*converted);
      sound->sampleRate = renderRate;
    }
    for (int c = 0; c < std::min(sound->channels, 2); ++c) input.audio.push_back(sound->channel(c));
    input.frames = renderFrames(double(sound->frames()) + std::floor(tail * renderRate), renderRate);
    uri = "urn:k72:effect";
  }

  Lv2Host host(k72BundleFolder());
  Lv2Instance instance(host, uri, {renderRate, kMaxBlock, true});
  if (rig) applyRigJson(instance, rigJson(*rig));
  const RenderResult result = renderOffline(instance, input);
  if (!media::writeWav16(out, result.channels, renderRate)) throw HostError("could not write " + out.string());
  const double seconds = double(input.frames) / renderRate;
  std::printf("%s: %.2f s at %.0f Hz through %s, peak %s dB, RMS %s dB, %.1f x real time\n", out.c_str(), seconds,
              renderRate, uri.c_str(), formatDb(peakDb(result.channels)).c_str(),
              formatDb(rmsDb(result.channels)).c_str(), result.seconds > 0 ? seconds / result.seconds : 0.0);
  return 0;
}

int installCommand(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::cerr << "usage: k72 install\n";
    return 2;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') throw HostError("HOME is not set");
  const fs::path source = k72BundleFolder();
  const fs::path lv2 = fs::path(home) / ".lv2";
  const fs::path target = lv2 / "k72.lv2";
  const fs::path staging = fnd::temporaryBeside(target);
  const fs::path old = fnd::temporaryBeside(target);
  std::error_code ec;
  if (fs::exists(lv2, ec) && !fs::is_directory(lv2, ec)) throw HostError(lv2.string() + " is not a folder");
  fs::create_directories(lv2);
  // An earlier bundle (or a link to one, even a broken link) is replaced; anything else under the
  // bundle's name is the user's and stays.
  const fs::file_status existing = fs::symlink_status(target, ec);
  const bool replacing = fs::exists(existing);
  if (replacing && !fs::is_symlink(existing) && !fs::is_directory(existing))
    throw HostError(target.string() + " is there and is not a bundle folder (it is not replaced)");
  // The new bundle is put together beside the old one and swapped in by renames, so a host never
  // finds half a bundle; on a failure the old bundle is put back and nothing is left beside it. The staging
  // folder is made new, never one that is already there.
  if (!fs::create_directory(staging)) throw HostError("could not make " + staging.string());
  try {
    for (const auto& entry : fs::directory_iterator(source))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), staging / entry.path().filename());
    if (replacing) fs::rename(target, old);
    try {
      fs::rename(staging, target);
    } catch (const fs::filesystem_error&) {
      if (replacing) fs::rename(old, target, ec);
      throw;
    }
  } catch (const fs::filesystem_error&) {
    fs::remove_all(staging, ec);
    throw;
  }
  if (replacing) fs::remove_all(old, ec);
  std::printf("installed the K-72 plug-ins (urn:k72:effect, urn:k72:guitar, urn:k72:bass) in %s\n", target.c_str());
  return 0;
}

std::string versionLine() { return k72::VantorVersionLine{k72::ManualSheetView::plate}.text(); }

}  // namespace k72cli

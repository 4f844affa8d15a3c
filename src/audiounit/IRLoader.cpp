// Impulse-response gathering: built-ins, the player's folder, conversion and the bounded wait.
#include "src/audiounit/IRLoader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/Queues.h"
#include "platform/foundation/Text.h"
#include "platform/media/Resampler.h"
#include "platform/media/SoundFile.h"

namespace k72 {

namespace fs = std::filesystem;

namespace {

// Shared by the callers waiting for one load and the worker that makes it.
struct Box {
  Box(fs::path bundleFolder, float loadRate) : bundle(std::move(bundleFolder)), rate(loadRate) {}
  const fs::path bundle;
  const float rate;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::optional<std::vector<LoadedIR>> irs;
};

// Process-wide worker bookkeeping: the loads in flight (a caller that asks for the same bundle at
// the same rate shares one instead of starting its own) and how many workers run. Never destroyed,
// and the workers are never joined: a host may activate an instance on a thread of its own while the
// process's exit handlers run, and a load stuck on a folder that does not answer must not hold the
// process's exit. The binary stays loaded once loaded, so no worker outlives its code.
struct Workers {
  std::mutex lock;  // guards loading and running
  std::condition_variable ended;
  std::vector<std::shared_ptr<Box>> loading;
  int running = 0;
};

Workers& workers() {
  static Workers& w = *new Workers;
  return w;
}

}  // namespace

std::optional<std::vector<float>> IRLoader::readIR(const fs::path& url, float sampleRate) {
  const auto info = media::soundInfo(url);
  if (!info || info->frames <= 0) return std::nullopt;
  // Only the frames that make the taps are read and converted (with the converter's reach past
  // them): the taps are the same as from the whole read, at a fraction of the cost for long files.
  const double rate = static_cast<double>(sampleRate);
  const bool convert = info->sampleRate != rate;
  const std::int64_t wanted = convert
                                  ? media::inputFramesFor(static_cast<std::int64_t>(maxTaps), info->sampleRate, rate)
                                  : static_cast<std::int64_t>(maxTaps);
  auto sound = media::readSound(url, std::clamp<std::int64_t>(wanted, 1, maxFramesRead));
  if (!sound || sound->frames() == 0) return std::nullopt;
  std::vector<float> mono = sound->mono();
  if (convert) {
    auto converted = media::resample(mono, 1, sound->sampleRate, rate);
    if (!converted) return std::nullopt;
    mono = std::move(*converted);
  }
  if (mono.size() > maxTaps) mono.resize(maxTaps);
  float energy = 0.0f;
  for (float s : mono) energy += s * s;
  // Not finite: a NaN or infinite sample would turn the cabinet's output into NaN.
  if (!std::isfinite(energy) || !(energy > 1e-9f)) return std::nullopt;
  const float scale = 1.0f / std::sqrt(energy);
  for (float& s : mono) s *= scale;
  return mono;
}

std::string IRLoader::displayName(const fs::path& file) {
  return fnd::prefixCharacters(fnd::uppercased(file.stem().string()), 14);
}

std::vector<LoadedIR> IRLoader::load(const fnd::Bundle& bundle, const std::optional<fs::path>& folder,
                                     float sampleRate) {
  std::vector<LoadedIR> out;
  for (const auto& cab : builtInCabinets) {
    auto url = bundle.url(cab.resource, "wav");
    if (!url) continue;
    if (auto taps = readIR(*url, sampleRate)) out.push_back(LoadedIR{std::string(cab.name), std::move(*taps)});
  }
  if (!folder) return out;

  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Only regular files: reading a pipe or device named "x.wav" would block the worker forever.
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const fs::path& p = it->path();
    std::string ext = p.extension().string();
    if (ext.size() < 2) continue;
    ext = fnd::asciiLowercased(ext.substr(1));
    if (std::find(soundFileExtensions.begin(), soundFileExtensions.end(), ext) == soundFileExtensions.end()) continue;
    files.push_back(p);
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return fnd::scalarLess(a.filename().string(), b.filename().string());
  });
  for (const auto& f : files) {
    if (auto taps = readIR(f, sampleRate)) out.push_back(LoadedIR{displayName(f), std::move(*taps)});
  }
  return out;
}

std::vector<LoadedIR> IRLoader::shelfInTime(const fnd::Bundle& bundle, float rate, double wait,
                                            std::function<std::optional<fs::path>()> userDir, fnd::Log& log) {
  Workers& w = workers();
  std::shared_ptr<Box> box;
  bool start = false;
  {
    std::lock_guard g(w.lock);
    // Instances of one process share the player's folder: a load already in flight for the same
    // bundle and rate serves this caller too (several tracks activated at once).
    for (const auto& b : w.loading)
      if (b->rate == rate && b->bundle == bundle.folder()) box = b;
    if (!box) {
      box = std::make_shared<Box>(bundle.folder(), rate);
      w.loading.push_back(box);
      ++w.running;
      start = true;
    }
  }

  if (start) {
    std::thread([box, bundle, rate, userDir = std::move(userDir)] {
      fnd::setCurrentThreadName("k72.speaker-shelf");
      std::optional<fs::path> folder = userDir ? userDir() : std::nullopt;
      auto irs = load(bundle, folder, rate);
      Workers& all = workers();
      {
        // Out of the list first, so a caller arriving from now on starts a fresh load.
        std::lock_guard g(all.lock);
        all.loading.erase(std::remove(all.loading.begin(), all.loading.end(), box), all.loading.end());
      }
      {
        std::lock_guard g(box->mutex);
        box->irs = std::move(irs);
        box->finished = true;
      }
      box->done.notify_all();
      {
        std::lock_guard g(all.lock);
        --all.running;
      }
      all.ended.notify_all();
    }).detach();
  }

  const double seconds = std::isfinite(wait) ? std::clamp(wait, 0.0, 3600.0) : 0.0;
  {
    std::unique_lock g(box->mutex);
    // Copied, not moved: other callers may share the same load.
    if (box->done.wait_for(g, std::chrono::duration<double>(seconds), [&] { return box->finished; }) && box->irs)
      return *box->irs;
  }
  log.write(timeoutLogLine);
  return load(bundle, std::nullopt, rate);
}

bool IRLoader::busy() {
  std::lock_guard g(workers().lock);
  return !workers().loading.empty();
}

void IRLoader::waitForWorkers() {
  Workers& w = workers();
  std::unique_lock g(w.lock);
  w.ended.wait(g, [&] { return w.running == 0; });
}

}  // namespace k72

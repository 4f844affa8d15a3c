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

// Process-wide worker bookkeeping: the busy flag, and the worker threads, all joined before the
// library unloads (this object's destructor runs then).
class Workers {
 public:
  ~Workers() { joinAll(); }

  std::mutex lock;  // guards busy and threads
  bool busy = false;
  std::vector<std::thread> threads;

  void joinAll() {
    std::vector<std::thread> all;
    {
      std::lock_guard g(lock);
      all.swap(threads);
    }
    for (auto& t : all)
      if (t.joinable()) t.join();
  }
};

Workers& workers() {
  static Workers w;
  return w;
}

// Shared by the waiting caller and one worker.
struct Box {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::optional<std::vector<LoadedIR>> irs;
};

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::optional<std::vector<float>> IRLoader::readIR(const fs::path& url, float sampleRate) {
  auto sound = media::readSound(url, maxFramesRead);
  if (!sound || sound->frames() == 0) return std::nullopt;
  std::vector<float> mono = sound->mono();
  if (sound->sampleRate != static_cast<double>(sampleRate)) {
    auto converted = media::resample(mono, 1, sound->sampleRate, static_cast<double>(sampleRate));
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
    ext = lowerAscii(ext.substr(1));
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
  std::vector<std::thread> ended;
  {
    std::lock_guard g(w.lock);
    if (w.busy) return load(bundle, std::nullopt, rate);
    w.busy = true;
    ended.swap(w.threads);  // not busy: every earlier worker has finished its work
  }
  for (auto& t : ended) t.join();

  auto box = std::make_shared<Box>();
  std::thread worker([box, bundle, rate, userDir = std::move(userDir)] {
    fnd::setCurrentThreadName("k72.speaker-shelf");
    std::optional<fs::path> folder = userDir ? userDir() : std::nullopt;
    auto irs = load(bundle, folder, rate);
    {
      std::lock_guard g(box->mutex);
      box->irs = std::move(irs);
      box->finished = true;
    }
    {
      std::lock_guard g(workers().lock);
      workers().busy = false;
    }
    box->done.notify_all();
  });
  {
    // Kept for joining by the next load, or when the library unloads.
    std::lock_guard g(w.lock);
    w.threads.push_back(std::move(worker));
  }

  const double seconds = std::isfinite(wait) ? std::clamp(wait, 0.0, 3600.0) : 0.0;
  {
    std::unique_lock g(box->mutex);
    if (box->done.wait_for(g, std::chrono::duration<double>(seconds), [&] { return box->finished; }) && box->irs)
      return std::move(*box->irs);
  }
  log.write(timeoutLogLine);
  return load(bundle, std::nullopt, rate);
}

bool IRLoader::busy() {
  std::lock_guard g(workers().lock);
  return workers().busy;
}

void IRLoader::joinWorkers() { workers().joinAll(); }

}  // namespace k72

// Gathers the cabinet impulse responses: the five built-in cabinets from the bundle, then the sound
// files the player dropped into the app group's "IRs" folder, each reduced to one channel at the
// render rate, at most 1024 taps, unit energy. The gathering runs on a worker thread that the caller
// waits for only a bounded time.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "src/audiounit/LoadedIR.h"

namespace k72 {

class IRLoader {
 public:
  IRLoader() = delete;

  struct BuiltInCabinet {
    std::string_view name;      // display name
    std::string_view resource;  // bundle resource, extension "wav"
  };
  static constexpr std::array<BuiltInCabinet, 5> builtInCabinets{{
      {"4×12 EVEN", "Cab412EvenIR"},
      {"4×12 DEEP", "Cab412DeepIR"},
      {"4×12 SMOOTH", "Cab412SmoothIR"},
      {"4×12 PAIR", "Cab412PairIR"},
      {"4×12 BLEND", "Cab412BlendIR"},
  }};
  static constexpr std::array<std::string_view, 3> soundFileExtensions{"wav", "aif", "aiff"};
  static constexpr std::int64_t maxFramesRead = 262144;
  static constexpr std::size_t maxTaps = 1024;
  static constexpr std::string_view timeoutLogLine =
      "K72EVT the player's speakers did not answer in time: built-in speakers only";

  // The built-in cabinets and the player's files, gathered on the worker thread "k72.speaker-shelf"
  // (which also calls `userDir`). A load already in flight for the same bundle and rate is shared
  // (its `userDir` serves every caller; the player's folder is one per process) instead of starting
  // another. Waits at most `wait` seconds for it; after that, returns the built-in cabinets read on
  // the calling thread and writes one line to `log`.
  static std::vector<LoadedIR> shelfInTime(const fnd::Bundle& bundle, float rate, double wait,
                                           std::function<std::optional<std::filesystem::path>()> userDir,
                                           fnd::Log& log = fnd::systemLog());

  // The built-in cabinets, then the sound files of `folder` sorted by file name; never fails (what
  // cannot be read is left out).
  static std::vector<LoadedIR> load(const fnd::Bundle& bundle, const std::optional<std::filesystem::path>& folder,
                                    float sampleRate);

  // One file's taps: at most 262,144 frames read, mixed to mono, converted to `sampleRate`, cut to
  // 1024 taps, scaled to unit energy. Nothing when unreadable, empty, silent or not finite.
  static std::optional<std::vector<float>> readIR(const std::filesystem::path& url, float sampleRate);

  // The display name of a player's file: its name without extension, upper-cased, at most 14
  // characters.
  static std::string displayName(const std::filesystem::path& file);

  // Whether a load is still in flight.
  static bool busy();
  // Waits until no worker runs: each has handed its load over.
  static void waitForWorkers();
};

}  // namespace k72

// Parts of the tape sent out as WAV files: into T-8's crate on this device, or onto the shared shelf's sounds.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k72 {

namespace fs = std::filesystem;

class TapeCore;

struct PartExport {
  // The crate T-8 reads: "Crate" in the app group's container; nothing without that container.
  static std::optional<fs::path> crateURL();

  // Captures the part from `inBehind` to `outBehind` and writes it into the crate as
  // recordingName(app, name, bpm, date) + ".wav". The file is staged beside the crate and renamed in
  // without replacing: a name already there gets " 2", " 3" …, so two sends never overwrite each
  // other, and a failed write leaves nothing behind. Answers the deck's line.
  static std::string sendToCrate(const TapeCore& tape, std::string_view app, std::string_view name,
                                 std::optional<int> bpm, double inBehind, double outBehind,
                                 std::chrono::system_clock::time_point date);

  // Writes the part as `fileName` + ".wav" in a private temporary folder of its own (on the global
  // pool), files it on the sounds shelf (on the library's queue), removes the temporary folder and
  // posts exactly one answer to the main queue: "COULD NOT CUT THAT", "SENT TO THE LIBRARY · FIND IT IN
  // P-3 UNDER SOUNDS" or the shelf's own answer. Returns at once; the send is in flight (LibrarySend)
  // until it answers, and undone with its folder when the process ends before it could be filed.
  static void sendToLibrary(std::string fileName, std::vector<float> left, std::vector<float> right, double sampleRate,
                            std::function<void(std::string)> completion);

  // The deck's wording of the shelf's answer.
  static std::string libraryAnswer(std::string shelfAnswer);
};

}  // namespace k72

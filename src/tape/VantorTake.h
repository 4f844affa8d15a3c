// A take folder on disk, or a long recording's single WAV beside the folders: loading, listing newest first,
// the app tag of its name, and sending it to the shelf.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k72 {

namespace fs = std::filesystem;

// One take folder: its audio, its notes and its best rig file, and the newest modification date
// of what it holds. Identified by its folder. A long recording is listed the same way: its one WAV file is
// both its url and its audio, with no notes and no rig.
struct VantorTake {
  using Date = std::chrono::system_clock::time_point;
  // The date of a take none of whose entries has a readable date.
  static constexpr Date distantPast = Date::min();

  fs::path url;
  std::string name;
  Date date = distantPast;
  std::optional<fs::path> audio;
  std::optional<fs::path> notes;
  std::optional<fs::path> patch;

  bool operator==(const VantorTake&) const = default;

  // True for a long recording (a single WAV file), false for a take folder.
  bool isLongRecording() const { return audio && *audio == url; }

  // Rig-file kinds, best first; a file is of a kind when its lower-cased name ends with "." and
  // the suffix.
  static constexpr std::array<std::string_view, 4> patchSuffixes = {"m24patch", "rig.json", "w58kit", "json"};
  // The rank (0 best) of a lower-cased file name, or nothing when it is no rig file.
  static std::optional<int> patchRank(std::string_view lowerName);

  // The take in `folder`; nothing when it is missing, not a folder, unreadable, or holds none of
  // "audio.wav", "notes.mid" and a rig file. Entries beginning with "." are ignored.
  static std::optional<VantorTake> load(const fs::path& folder);
  // The takes in `folder`, newest first; with `tag`, only those whose names begin with that app
  // tag. A missing or unreadable folder lists as empty.
  static std::vector<VantorTake> list(const fs::path& folder, const std::optional<std::string>& tag);
  // The long recording in `file`: a regular file (not a link) whose name ends with ".wav" in any letter
  // case and does not begin with "."; named by the file without that extension and dated by its
  // modification date. Nothing otherwise.
  static std::optional<VantorTake> loadLongRecording(const fs::path& file);
  // The long recordings directly in `folder` (take folders left out), newest first; with `tag`, only
  // those whose names begin with that app tag. A missing or unreadable folder lists as empty.
  static std::vector<VantorTake> listLongRecordings(const fs::path& folder, const std::optional<std::string>& tag);
  // The app tag at the head of a take name ("K-72" of "K-72 BLUE 240105-140309"): the text before
  // the first blank when it has at least three characters, begins with a letter, ends with a
  // numeric character and contains "-". Nothing otherwise.
  static std::optional<std::string> displayName(std::string_view name);

  // Sending to the shelf.
  enum class PublishOutcome { sent, unchanged, failed };
  // Entry name → size in bytes (-1 when unknown) over the top level of a folder, dot entries left out.
  using Fingerprint = std::map<std::string, std::int64_t>;

  // This app's TAKES folder on the shelf, created with its parents; nothing when the app has no
  // name on the shelf (the container is then not asked for) or there is no container.
  static std::optional<fs::path> shelfTakesURL();
  // Nothing when the folder cannot be listed (or is a symbolic link).
  static std::optional<Fingerprint> fingerprint(const fs::path& folder);
  // Copies the take folder to takesFolder/<take name> through a hidden staging folder, unless a
  // copy with the same fingerprint is there. Blocks; callers serialise it on VantorLibrary::queue.
  static PublishOutcome publish(const VantorTake& take, const fs::path& takesFolder);
  // Sends the take on VantorLibrary::queue and posts exactly one answer to the main queue:
  // "THIS APP HAS NO NAME ON THE SHELF", "ICLOUD IS OUT OF REACH", "ON THE LIBRARY — FIND IT IN
  // P-3", "ALREADY ON THE SHELF" or "COULD NOT SEND THAT TAKE". Returns at once; the send is in flight
  // (LibrarySend) until it answers.
  static void sendToShelf(VantorTake take, std::function<void(std::string)> completion);
};

}  // namespace k72

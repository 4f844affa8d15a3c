// Take folders and long recordings: loading, listing, app tags, fingerprints and publishing onto the shelf.
#include "src/tape/VantorTake.h"

#include <glib.h>

#include <algorithm>
#include <limits>

#include "platform/foundation/Files.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/Text.h"
#include "src/tape/LibrarySend.h"
#include "src/tape/VantorLibrary.h"

namespace k72 {

namespace {

// The names in a folder, sorted so that "the first listed" is the same on every file system.
std::optional<std::vector<std::string>> entryNames(const fs::path& folder) {
  std::error_code ec;
  std::vector<std::string> names;
  // A failed step sets ec and ends the loop, so a folder that could be read only in part gives
  // nothing rather than a short list.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

// A path such as "takes/A/" has an empty filename after normalizing; its parent path, "takes/A",
// then yields "A".
std::string lastComponent(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (n.filename().empty()) n = n.parent_path();
  return n.filename().string();
}

// The joiner U+200D binds on both sides: it continues the character before it, and whatever
// follows it continues that same character. That is why the previous code point is needed.
bool continuesCluster(gunichar c, gunichar previous) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
      return true;
    default:
      break;
  }
  return c == 0x200D || previous == 0x200D   // zero-width joiner sequences
         || (c >= 0xFE00 && c <= 0xFE0F)     // variation selectors
         || (c >= 0x1F3FB && c <= 0x1F3FF)   // skin-tone modifiers
         || (c >= 0xE0020 && c <= 0xE007F);  // emoji tag sequences
}

// The first code point of each user-perceived character of `s` (marks, joiners and modifiers stay
// with the character they belong to). An invalid byte counts as a character of its own.
std::vector<gunichar> characterHeads(std::string_view s) {
  std::vector<gunichar> heads;
  gunichar previous = 0;
  const char* p = s.data();
  const char* end = s.data() + s.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      heads.push_back(0xFFFD);
      previous = 0xFFFD;
      ++p;
      continue;
    }
    p = g_utf8_next_char(p);
    // A mark at the very start has nothing to belong to, so it still opens a character.
    if (heads.empty() || !continuesCluster(c, previous)) heads.push_back(c);
    // Updated for absorbed code points too: in an emoji, joiner, emoji sequence the second emoji
    // must see the joiner as its predecessor, so the three give one head.
    previous = c;
  }
  return heads;
}

// On failure ec is set and the date returned is only a filler, so callers test ec before using it.
// The cast bridges the file clock's resolution and that of Date.
VantorTake::Date modificationDate(const fs::path& entry, std::error_code& ec) {
  const auto written = fs::last_write_time(entry, ec);
  if (ec) return VantorTake::distantPast;
  return std::chrono::time_point_cast<VantorTake::Date::duration>(std::chrono::file_clock::to_sys(written));
}

// The lists arrive in name order, and the stable sort keeps that order among takes of equal date.
void sortNewestFirst(std::vector<VantorTake>& takes) {
  std::stable_sort(takes.begin(), takes.end(),
                   [](const VantorTake& a, const VantorTake& b) { return a.date > b.date; });
}

// Wider than the decimal digits: a Roman numeral sign or a superscript two passes as well.
bool isNumeric(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The rank is the suffix's position in patchSuffixes, and load prefers the lowest. The name must
// already be lower-cased. Requiring it to be longer than the suffix keeps the index of the dot
// from wrapping below zero; in an eight-character name with a three-character suffix, the dot must
// stand at index 4.
std::optional<int> VantorTake::patchRank(std::string_view lowerName) {
  for (std::size_t i = 0; i < patchSuffixes.size(); ++i) {
    const std::string_view suffix = patchSuffixes[i];
    if (lowerName.size() > suffix.size() && lowerName.ends_with(suffix) &&
        lowerName[lowerName.size() - suffix.size() - 1] == '.')
      return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<VantorTake> VantorTake::load(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  auto names = entryNames(folder);
  if (!names) return std::nullopt;
  VantorTake take;
  take.url = folder;
  take.name = lastComponent(folder);
  // Starts above every possible rank, so the first patch found is taken. The strict comparison
  // below then lets only a better suffix replace it; between equal ranks the first in name order
  // stays.
  int bestRank = std::numeric_limits<int>::max();
  for (const auto& name : *names) {
    if (name.starts_with('.')) continue;
    const fs::path entry = folder / name;
    const std::string lower = fnd::asciiLowercased(name);
    // Only regular files (a link to one included) are a take's audio, notes or rig: opening a pipe
    // or a device named "audio.wav" to read it would block whoever lists the takes.
    // Other entries still date the take.
    std::error_code typeError;
    if (fs::is_regular_file(entry, typeError)) {
      if (lower == "audio.wav") {
        // Where a file system tells case apart, "AUDIO.WAV" and "audio.wav" may both be present;
        // the later in byte order, "audio.wav", is the one kept.
        take.audio = entry;
      } else if (lower == "notes.mid") {
        take.notes = entry;
      } else if (auto rank = patchRank(lower); rank && *rank < bestRank) {
        take.patch = entry;
        bestRank = *rank;
      }
    }
    const Date date = modificationDate(entry, ec);
    if (!ec) take.date = std::max(take.date, date);
  }
  // A folder with none of the three is no take, which is how list passes over unrelated folders.
  if (!take.audio && !take.notes && !take.patch) return std::nullopt;
  return take;
}

std::vector<VantorTake> VantorTake::list(const fs::path& folder, const std::optional<std::string>& tag) {
  std::vector<VantorTake> takes;
  auto names = entryNames(folder);
  if (!names) return takes;
  for (const auto& name : *names) {
    if (name.starts_with('.')) continue;
    // Tested on the name alone before load, so folders of other tags are never opened. A name
    // without a tag matches no requested tag.
    if (tag && displayName(name) != *tag) continue;
    if (auto take = load(folder / name)) takes.push_back(std::move(*take));
  }
  sortNewestFirst(takes);
  return takes;
}

std::optional<VantorTake> VantorTake::loadLongRecording(const fs::path& file) {
  const std::string name = file.filename().string();
  constexpr std::string_view extension = ".wav";
  if (name.starts_with('.') || !fnd::asciiLowercased(name).ends_with(extension)) return std::nullopt;
  // Only a regular file itself: a link may lead out of the takes folder, and opening a pipe would block.
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
  VantorTake take;
  take.url = file;
  // Cut from the original name, so its case survives: "T-8 KICK.WAV" becomes "T-8 KICK". Since
  // hidden names were refused above, a bare ".wav" cannot leave an empty name here.
  take.name = name.substr(0, name.size() - extension.size());
  take.audio = file;
  const Date date = modificationDate(file, ec);
  if (!ec) take.date = date;
  return take;
}

std::vector<VantorTake> VantorTake::listLongRecordings(const fs::path& folder, const std::optional<std::string>& tag) {
  std::vector<VantorTake> recordings;
  auto names = entryNames(folder);
  if (!names) return recordings;
  for (const auto& name : *names) {
    if (tag && displayName(name) != *tag) continue;
    if (auto recording = loadLongRecording(folder / name)) recordings.push_back(std::move(*recording));
  }
  sortNewestFirst(recordings);
  return recordings;
}

// The tag is the text before the first blank: at least three characters, a letter first, a number
// last and a hyphen somewhere. "T-8 KICK" gives "T-8", while "T8 KICK" and "KICK 2" give nothing.
std::optional<std::string> VantorTake::displayName(std::string_view name) {
  const std::size_t blank = name.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view head = name.substr(0, blank);
  const auto chars = characterHeads(head);
  // The length test must come first: a name that starts with a blank has an empty head, and
  // front() and back() need at least one character.
  if (chars.size() < 3 || !g_unichar_isalpha(chars.front()) || !isNumeric(chars.back()) ||
      head.find('-') == std::string_view::npos)
    return std::nullopt;
  return std::string(head);
}

std::optional<fs::path> VantorTake::shelfTakesURL() {
  const std::string app = VantorLibrary::appName();
  if (app.empty()) return std::nullopt;
  auto documents = VantorLibrary::containerURL();
  if (!documents) return std::nullopt;
  auto appFolder = VantorLibrary::appFolderURL();
  if (!appFolder) appFolder = VantorLibrary::child(*documents, app);
  if (!appFolder) return std::nullopt;
  const fs::path takes = *appFolder / "TAKES";
  fnd::makePrivateFolder(takes);
  return takes;
}

// Maps each visible entry to its size, with -1 for a subfolder, a link or a file whose size cannot
// be read. Contents are not read and subfolders are not entered, so equality means equal names and
// sizes at the top level.
std::optional<VantorTake::Fingerprint> VantorTake::fingerprint(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return std::nullopt;
  auto names = entryNames(folder);
  if (!names) return std::nullopt;
  Fingerprint print;
  for (const auto& name : *names) {
    if (name.starts_with('.')) continue;
    const fs::path entry = folder / name;
    std::int64_t size = -1;
    if (fs::is_regular_file(fs::symlink_status(entry, ec))) {
      const auto bytes = fs::file_size(entry, ec);
      if (!ec) size = static_cast<std::int64_t>(bytes);
    }
    print[name] = size;
  }
  return print;
}

VantorTake::PublishOutcome VantorTake::publish(const VantorTake& take, const fs::path& takesFolder) {
  const std::string name = VantorLibrary::cleanName(take.name);
  auto destination = VantorLibrary::child(takesFolder, name);
  if (!destination) return PublishOutcome::failed;
  const auto print = fingerprint(take.url);
  if (!print || print->empty()) return PublishOutcome::failed;
  // A destination that does not exist has no fingerprint, which never equals the one in hand, so a
  // first send goes on to the copy.
  if (fingerprint(*destination) == print) return PublishOutcome::unchanged;

  std::error_code ec;
  // Both working names start with a dot, so list skips them, and a cleaned name cannot clash with
  // them because its leading dots are trimmed. Lying in the same folder as the destination, they
  // can be moved by a plain rename.
  const fs::path staging = takesFolder / (".publishing " + name);
  const fs::path aside = takesFolder / (".replacing " + name);
  fnd::makePrivateFolder(takesFolder);
  // copyItem refuses a target that exists, so a leftover here would make the copy fail.
  fs::remove_all(staging, ec);  // left by an interrupted send
  bool copied = false;
  const std::error_code err = VantorLibrary::coordinateReading(
      take.url, [&](const fs::path& from) { copied = VantorLibrary::copyItem(from, staging); });
  if (err || !copied) {
    fs::remove_all(staging, ec);
    return PublishOutcome::failed;
  }
  // The older copy is moved aside, not deleted, until the new one is in place; should the new
  // one fail to move in, the older copy goes back.
  fs::remove_all(aside, ec);
  // The link itself is examined, not its target, so even a dangling link counts as something to
  // move aside.
  const bool hadCopy = fs::exists(fs::symlink_status(*destination, ec));
  if (hadCopy && !fnd::renameNoReplace(*destination, aside)) {
    fs::remove_all(staging, ec);
    return PublishOutcome::failed;
  }
  if (!fnd::renameNoReplace(staging, *destination)) {
    if (hadCopy) fnd::renameNoReplace(aside, *destination);
    fs::remove_all(staging, ec);
    return PublishOutcome::failed;
  }
  if (hadCopy) fs::remove_all(aside, ec);
  return PublishOutcome::sent;
}

void VantorTake::sendToShelf(VantorTake take, std::function<void(std::string)> completion) {
  // In flight from now until it answers; undone when the process ends before the queue ran it.
  auto send = LibrarySend::begin("the take " + take.name);
  // The staging names depend only on the take's name; the serial queue keeps two sends from this
  // process from working in the same staging folder at once.
  VantorLibrary::queue().post([send, take = std::move(take), completion = std::move(completion)]() mutable {
    std::string answer;
    if (auto folder = shelfTakesURL()) {
      switch (publish(take, *folder)) {
        case PublishOutcome::sent:
          answer = "ON THE LIBRARY — FIND IT IN P-3";
          break;
        case PublishOutcome::unchanged:
          answer = "ALREADY ON THE SHELF";
          break;
        case PublishOutcome::failed:
          answer = "COULD NOT SEND THAT TAKE";
          break;
      }
    } else {
      // A missing folder does not say why it is missing, so the app name is read again to choose
      // the answer.
      answer = VantorLibrary::appName().empty() ? "THIS APP HAS NO NAME ON THE SHELF" : "ICLOUD IS OUT OF REACH";
    }
    send->answer(std::move(completion), std::move(answer));
  });
}

}  // namespace k72

// The shared shelf in the product family's cloud container: where it lies, its folders, and how an item is filed on it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"

namespace k72 {

namespace fs = std::filesystem;

// Every operation here blocks on file work and is meant for background queues; answers to the
// user are short upper-case texts delivered on the main queue.
struct VantorLibrary {
  // The shelves every app of the family shares, each a folder under VANTOR/SOUNDS.
  enum class Shelf { sounds, packs, patches, forms, ideas, patterns, lyrics, chains };
  // The shelf's folder name, which is also the word used in messages ("SOUNDS", "CHAINS" …).
  static std::string folderName(Shelf shelf);

  // This app's own folder on the shelf. A build setting: empty in this build, so the app has no
  // folder of its own. Other builds of the family, and tests, set it.
  static std::string appName();
  static void setAppName(std::string name);

  // The serial utility queue "vantor.library" on which filing and sending run one after another. Made on first
  // use (the global pool before it) and never destroyed; an exit handler waits for the sends in flight
  // (LibrarySend, bounded) and then stops it (a task in progress finishes first).
  static fnd::Executor& queue();

  // The "Documents" folder of the cloud container, created when missing (a failure to create it
  // is ignored); nothing when there is no container. Never a silent local stand-in.
  static std::optional<fs::path> containerURL(fnd::Log& log = fnd::systemLog());
  // Documents/VANTOR/SOUNDS/<appName>, created with its parents (failure ignored); nothing when
  // the app has no name (the container is then not asked for) or there is no container.
  static std::optional<fs::path> appFolderURL(fnd::Log& log = fnd::systemLog());
  // The first name in `folder`, from `name` and then "base 2.ext", "base 3.ext" …, under which
  // nothing exists yet. The name is cleaned first; nothing when nothing usable is left of it.
  static std::optional<fs::path> uniqueURL(const fs::path& folder, std::string_view name);

  // Copies `source` (a file or a folder) onto `shelf` under a free name: `name`, or the source's
  // own last component. Runs on the calling thread and answers "FILED ON <SHELF>", "COULD NOT FILE
  // IT ON <SHELF>" or "ICLOUD IS OUT OF REACH" (the caller posts it to the main queue). Nothing on
  // the shelf is ever overwritten, and nothing appears under the final name unless the whole copy
  // succeeded.
  static std::string file(const fs::path& source, Shelf shelf, std::optional<std::string> name);

  // A name from outside made fit to be one path component: control characters dropped (tabs and
  // line breaks become blanks), "/" and "\" become "-", leading dots and blanks and trailing
  // blanks trimmed, invalid UTF-8 dropped, at most kMaxNameBytes bytes (a short extension kept).
  // Empty when nothing usable is left.
  static std::string cleanName(std::string_view name);
  static constexpr std::size_t kMaxNameBytes = 200;
  // `folder` / the cleaned `name`, checked to lie directly inside `folder`; nothing when the name
  // has nothing usable.
  static std::optional<fs::path> child(const fs::path& folder, std::string_view name);

  // A coordinated read of `item`: fails, without running `accessor`, when the item cannot be
  // reached; otherwise hands `accessor` the path to read from and reports no error.
  static std::error_code coordinateReading(const fs::path& item, const std::function<void(const fs::path&)>& accessor);

  // Copies a regular file or a folder tree to `to`, which must not exist yet. Symbolic links are
  // never followed: a link or any other special file anywhere in the source fails the copy. On
  // failure whatever was made at `to` is removed again.
  static bool copyItem(const fs::path& from, const fs::path& to);
};

}  // namespace k72

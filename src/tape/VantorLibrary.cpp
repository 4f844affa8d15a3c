// The shared shelf: container and folder lookups, free names, name cleaning and safe filing.
#include "src/tape/VantorLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"
#include "src/tape/LibrarySend.h"

namespace k72 {

namespace {

// The app's name on the shelf, which the library's tasks read. Never destroyed, like the queue they run on: a
// task may still run while the process's exit handlers do.
struct AppName {
  std::mutex mutex;
  std::string name;  // the build's setting: this build has no folder of its own
};

AppName& appNameStorage() {
  static AppName& stored = *new AppName;
  return stored;
}

void appendUtf8(std::string& out, gunichar c) {
  char buf[6];
  out.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(c, buf)));
}

// Cuts `s` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string& s, std::size_t bytes) {
  if (s.size() <= bytes) return s;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

void trimTrailingBlanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// The last component of a path, also when it ends with a separator.
std::string lastComponent(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (n.filename().empty()) n = n.parent_path();
  return n.filename().string();
}

bool copyFile(const fs::path& from, const fs::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> chunk(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, chunk.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok) {
    // The copy keeps the source's modification date, as readers of the shelf sort by it.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ok = ::fsync(out) == 0;
  }
  ok = ::close(out) == 0 && ok;
  ::close(in);
  return ok;
}

bool copyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(from, ec);
  if (ec) return false;
  if (fs::is_regular_file(st)) return copyFile(from, to);
  if (!fs::is_directory(st)) return false;  // links and special files are never copied
  if (::mkdir(to.c_str(), 0755) != 0) return false;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path().filename());
  if (ec) return false;
  std::sort(entries.begin(), entries.end());
  for (const auto& name : entries)
    if (!copyTree(from / name, to / name)) return false;
  // The folder's entries reach the disk before the folder is renamed into place.
  return fnd::syncFolder(to);
}

// Copies `source` into `folder` under a free name made from `name`; nothing is left behind on
// failure. The copy is made under a hidden name and renamed into place without replacing, so a
// reader of the shelf never sees half an item under its final name.
bool fileInto(const fs::path& source, const fs::path& folder, std::string_view name) {
  const std::string clean = VantorLibrary::cleanName(name);
  if (clean.empty()) return false;
  // A hidden random name beside the final one; the copy refuses a name that is already taken.
  const fs::path temp = fnd::temporaryBeside(folder / clean);
  std::error_code ec;
  if (!VantorLibrary::copyItem(source, temp)) return false;
  // Another process may take the free name between the look-up and the rename: look again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto dest = VantorLibrary::uniqueURL(folder, name);
    if (!dest) break;
    if (fnd::renameNoReplace(temp, *dest)) return true;
    if (!fs::exists(fs::symlink_status(*dest, ec))) break;
  }
  fs::remove_all(temp, ec);
  return false;
}

}  // namespace

std::string VantorLibrary::folderName(Shelf shelf) {
  switch (shelf) {
    case Shelf::sounds:
      return "SOUNDS";
    case Shelf::packs:
      return "PACKS";
    case Shelf::patches:
      return "PATCHES";
    case Shelf::forms:
      return "FORMS";
    case Shelf::ideas:
      return "IDEAS";
    case Shelf::patterns:
      return "PATTERNS";
    case Shelf::lyrics:
      return "LYRICS";
    case Shelf::chains:
      return "CHAINS";
  }
  return "SOUNDS";
}

std::string VantorLibrary::appName() {
  AppName& stored = appNameStorage();
  std::lock_guard lock(stored.mutex);
  return stored.name;
}

void VantorLibrary::setAppName(std::string name) {
  AppName& stored = appNameStorage();
  std::lock_guard lock(stored.mutex);
  stored.name = std::move(name);
}

// Never destroyed, like the main queue its tasks answer on and the name they read: a take kept, sent or filed as
// the process leaves main goes on while exit handlers run. An exit handler registered with the queue waits for the
// sends in flight (bounded) and then stops it: a task in progress finishes, tasks not started are dropped, later
// posts never run. The global pool, where parts are written before they are filed here, is made first: exit
// handlers run in the reverse order of their registration, so the pool stops after this queue's handler waited.
fnd::Executor& VantorLibrary::queue() {
  static fnd::SerialQueue& q = []() -> fnd::SerialQueue& {
    fnd::globalPool();
    return *new fnd::SerialQueue("vantor.library");
  }();
  static const auto finishSendsAndStop = [] {
    LibrarySend::finishAtExit();
    q.stop();
  };
  [[maybe_unused]] static const bool stopsAtExit = std::atexit(finishSendsAndStop) == 0;
  return q;
}

std::optional<fs::path> VantorLibrary::containerURL(fnd::Log& log) {
  auto container = fnd::cloudContainer(log);
  if (!container) return std::nullopt;
  fs::path documents = *container / "Documents";
  fnd::makePrivateFolder(documents);
  return documents;
}

std::optional<fs::path> VantorLibrary::appFolderURL(fnd::Log& log) {
  const std::string app = appName();
  if (app.empty()) return std::nullopt;
  auto documents = containerURL(log);
  if (!documents) return std::nullopt;
  auto folder = child(*documents / "VANTOR" / "SOUNDS", app);
  if (!folder) return std::nullopt;
  fnd::makePrivateFolder(*folder);
  return folder;
}

std::optional<fs::path> VantorLibrary::uniqueURL(const fs::path& folder, std::string_view name) {
  const std::string clean = cleanName(name);
  if (clean.empty()) return std::nullopt;
  std::error_code ec;
  fs::path candidate = folder / clean;
  if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  const std::size_t dot = clean.rfind('.');
  const bool hasExt = dot != std::string::npos && dot > 0;
  const std::string base = hasExt ? clean.substr(0, dot) : clean;
  const std::string ext = hasExt ? clean.substr(dot + 1) : std::string();
  for (unsigned long n = 2;; ++n) {
    std::string next = base + " " + std::to_string(n);
    if (!ext.empty()) next += "." + ext;
    candidate = folder / next;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

std::string VantorLibrary::file(const fs::path& source, Shelf shelf, std::optional<std::string> name) {
  auto documents = containerURL();
  if (!documents) return "ICLOUD IS OUT OF REACH";
  const fs::path folder = *documents / "VANTOR" / "SOUNDS" / folderName(shelf);
  fnd::makePrivateFolder(folder);
  const std::string wanted = name ? *name : lastComponent(source);
  bool copied = false;
  const std::error_code err =
      coordinateReading(source, [&](const fs::path& from) { copied = fileInto(from, folder, wanted); });
  return (!err && copied ? "FILED ON " : "COULD NOT FILE IT ON ") + folderName(shelf);
}

std::string VantorLibrary::cleanName(std::string_view name) {
  std::string out;
  const char* p = name.data();
  const char* end = name.data() + name.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      ++p;  // an invalid byte is dropped
      continue;
    }
    p = g_utf8_next_char(p);
    if (c == '/' || c == '\\') {
      out += '-';
    } else if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x2028 || c == 0x2029) {
      out += ' ';
    } else if (g_unichar_type(c) != G_UNICODE_CONTROL) {
      appendUtf8(out, c);
    }
  }
  std::size_t lead = 0;
  while (lead < out.size() && (out[lead] == '.' || out[lead] == ' ')) ++lead;
  out.erase(0, lead);
  trimTrailingBlanks(out);
  if (out.size() > kMaxNameBytes) {
    // Keep a short extension so that a cut name still opens as what it is.
    const std::size_t dot = out.rfind('.');
    std::string ext = (dot != std::string::npos && dot > 0 && out.size() - dot <= 16) ? out.substr(dot) : "";
    std::string base = cutUtf8(out.substr(0, out.size() - ext.size()), kMaxNameBytes - ext.size());
    trimTrailingBlanks(base);
    out = base + ext;
  }
  return out;
}

std::optional<fs::path> VantorLibrary::child(const fs::path& folder, std::string_view name) {
  const std::string clean = cleanName(name);
  if (clean.empty() || clean == "." || clean == "..") return std::nullopt;
  fs::path result = folder / clean;
  if (result.parent_path() != folder || result.filename() != clean) return std::nullopt;
  return result;
}

std::error_code VantorLibrary::coordinateReading(const fs::path& item,
                                                 const std::function<void(const fs::path&)>& accessor) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(item, ec)))
    return ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory);
  accessor(item);
  return {};
}

bool VantorLibrary::copyItem(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) return false;
  if (copyTree(from, to)) return true;
  // Only what this copy made is removed: `to` did not exist before it began.
  if (fs::exists(fs::symlink_status(to, ec))) fs::remove_all(to, ec);
  return false;
}

}  // namespace k72

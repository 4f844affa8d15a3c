// Private folders, capped reads and atomic whole-file writes on POSIX calls.
#include "platform/foundation/Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "platform/foundation/Text.h"

namespace fnd {

namespace {

// Makes private folders, reads whole files under a size cap and replaces files so that a reader
// finds the old contents or the new, not a mix. A write goes to a randomly named temporary beside
// the target, is synced and renamed into place, and then the folder is synced too. When its rename
// fails, renameNoReplace leaves errno for the caller, who can tell a taken name from other errors.
std::string randomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (int i = 0; i < 10; ++i) s += digits[rng() % 36];
  return s;
}

bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // One call may take fewer bytes than asked, so the loop carries on from where the last one
    // stopped.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

fs::path temporaryBeside(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::string suffix = "." + randomSuffix() + ".tmp";
  // The suffix is 15 bytes, so "standard.json" (13 bytes) gets a limit of 16 and keeps just the
  // leading dot of its stem. A long target name gets a temporary no longer than itself, so it
  // stays within the file system's name limit.
  const std::string temp = fitFileName("." + name, suffix, std::max(name.size(), suffix.size() + 1));
  return (path.has_parent_path() ? path.parent_path() : fs::path(".")) / temp;
}

std::optional<std::string> folderRefusal(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return errno == ENOENT ? "missing" : "cannot be read";
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != ::getuid()) return "owned by another user";
  // A world-writable folder passes when its sticky bit is set, because other users then cannot
  // remove or rename entries that are not theirs.
  if ((st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0) return "writable by everyone";
  return std::nullopt;
}

bool isTrustedFolder(const fs::path& folder) { return !folderRefusal(folder); }

bool makePrivateFolder(const fs::path& folder, std::string* why) {
  auto refuse = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (folder.empty()) return refuse("no folder");
  fs::path current;
  for (const auto& part : folder.lexically_normal()) {
    current /= part;
    if (part.empty() || part == "/") continue;
    // The mode applies to folders made here; existing ones keep theirs. EEXIST is also reported
    // for a plain file, which folderRefusal below turns down when it is the last part.
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return refuse("cannot be made");
  }
  if (auto reason = folderRefusal(folder)) return refuse(std::move(*reason));
  return true;
}

bool syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot sync a folder at all; there is nothing more to do on those.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
  ::close(fd);
  return ok;
}

std::string fitFileName(std::string_view stem, std::string_view suffix, std::size_t maxBytes) {
  std::string out(stem);
  if (out.size() + suffix.size() > maxBytes) {
    const std::size_t budget = maxBytes > suffix.size() ? maxBytes - suffix.size() : 0;
    // The most whole characters that fit: their byte length grows with their count.
    std::size_t lo = 0, hi = fnd::decodeUtf8(stem).size();
    while (lo < hi) {
      // Rounding up lets lo advance when lo and hi are neighbours; otherwise the loop would not
      // end. For "recording", ".json" and 10 bytes the budget is 5: mid goes 5, 7, 6 and the
      // result is "recor.json".
      const std::size_t mid = lo + (hi - lo + 1) / 2;
      if (prefixCharacters(stem, mid).size() <= budget)
        lo = mid;
      else
        hi = mid - 1;
    }
    out = prefixCharacters(stem, lo);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  }
  return out + std::string(suffix);
}

std::optional<std::string> readFile(const fs::path& path, std::size_t maxBytes) {
  // Non-blocking open: a pipe named like a rig or settings file must not hang the reader; it is
  // refused below as not a regular file. Reads of regular files never block anyway.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The checks ask about the open descriptor, so they hold for the very file being read even if
  // the path is renamed meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
    if (out.size() > maxBytes) {  // the file grew while being read
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return out;
}

bool renameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return false;
  syncFolder(to.parent_path());
  return true;
}

bool writeFileAtomically(const fs::path& path, std::string_view bytes, bool replace) {
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = temporaryBeside(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // The contents must reach the disk before the rename, or a crash could leave the target name on
  // an incomplete file.
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  // The close stands first in the condition so that it runs even after a failed write.
  ok = (::close(fd) == 0) && ok;
  const bool renamed =
      ok && (replace ? ::rename(temp.c_str(), path.c_str()) == 0
                     : ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0);
  if (!renamed) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename is only durable once the folder's entry is on the disk.
  return syncFolder(dir);
}

}  // namespace fnd

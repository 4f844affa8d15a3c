// Safe file primitives: private folders, capped reads, whole-file writes through a temporary name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

namespace fs = std::filesystem;

// The longest file name most Linux file systems hold, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Why `folder` cannot be used, or nothing when it can. A folder (symbolic links followed) is refused
// only when it is missing, not a directory, owned by another user, or writable by everyone without
// the sticky bit; the user's own folders are accepted whatever their group bits (umask 002 gives
// group-writable folders).
std::optional<std::string> folderRefusal(const fs::path& folder);
// True when `folder` is not refused: a place whose contents can be trusted.
bool isTrustedFolder(const fs::path& folder);

// Creates `folder` and any missing parents; the folders it creates are 0700. True when the folder
// then exists and is not refused; `why`, when given, receives the reason otherwise.
bool makePrivateFolder(const fs::path& folder, std::string* why = nullptr);

// Flushes `folder`'s entries to the disk, so that a file renamed into it survives a power cut. True
// also on file systems that cannot sync folders.
bool syncFolder(const fs::path& folder);

// `stem` + `suffix`, with the stem cut on a character boundary (and trailing blanks dropped) so that
// the whole is at most `maxBytes` bytes; the suffix is always kept whole.
std::string fitFileName(std::string_view stem, std::string_view suffix, std::size_t maxBytes = kMaxFileNameBytes);

// A hidden temporary name for `path` in its folder (a new random one on each call), no longer than the
// final name (or 16 bytes for shorter ones), so that any name the folder can hold can also be written
// through it.
fs::path temporaryBeside(const fs::path& path);

// The contents of the regular file at `path`, or nothing when it is missing, not a regular file,
// unreadable or larger than `maxBytes`.
std::optional<std::string> readFile(const fs::path& path, std::size_t maxBytes);

// Writes `bytes` to a temporary file beside `path` (mode 0600, its name no longer than the final
// one), flushes it, renames it to `path` and syncs the folder. With `replace` false an existing file
// is left alone and the write fails. False on any failure; nothing is left behind then.
bool writeFileAtomically(const fs::path& path, std::string_view bytes, bool replace = true);

// Renames `from` to `to` only when `to` does not exist yet (atomically), then syncs the folder of
// `to`. False when the rename failed.
bool renameNoReplace(const fs::path& from, const fs::path& to);

}  // namespace fnd

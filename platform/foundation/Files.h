// Safe file primitives: private folders, capped reads, whole-file writes through a temporary name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

namespace fs = std::filesystem;

// Creates `folder` and any missing parents; the folders it creates are 0700. True when the folder
// then exists as a directory owned by this user that no other user may write to.
bool makePrivateFolder(const fs::path& folder);

// True when `folder` is a directory (symbolic links followed) that neither the group nor others may
// write to, owned by this user or by root: a place whose contents can be trusted.
bool isTrustedFolder(const fs::path& folder);

// The contents of the regular file at `path`, or nothing when it is missing, not a regular file,
// unreadable or larger than `maxBytes`.
std::optional<std::string> readFile(const fs::path& path, std::size_t maxBytes);

// Writes `bytes` to a temporary file beside `path` (mode 0600), flushes it and renames it to `path`.
// With `replace` false an existing file is left alone and the write fails. False on any failure;
// nothing is left behind then.
bool writeFileAtomically(const fs::path& path, std::string_view bytes, bool replace = true);

// Renames `from` to `to` only when `to` does not exist yet (atomically). False on failure.
bool renameNoReplace(const fs::path& from, const fs::path& to);

}  // namespace fnd

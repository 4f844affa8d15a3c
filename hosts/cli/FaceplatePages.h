// The demo's faceplate pages: the interface drawn to PNG files, whole face and part face, effect and guitar.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace k72cli {

// Draws the pages into `folder` over units made in this process with the cabinets of `bundle`; returns the
// files written. Throws std::runtime_error when a page cannot be drawn or written.
std::vector<std::filesystem::path> writeFaceplatePages(const std::filesystem::path& folder,
                                                       const std::filesystem::path& bundle);

}  // namespace k72cli

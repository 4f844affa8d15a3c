// The jobs of the k72 command: the demo, offline rendering and installing the bundle.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace k72cli {

// Each returns the process's exit status and reports on stdout (results) and stderr (errors).
int demoCommand(const std::vector<std::string>& args);
int renderCommand(const std::vector<std::string>& args);
int installCommand(const std::vector<std::string>& args);

// The k72.lv2 bundle this program belongs to: $K72_BUNDLE when set, else <build>/k72.lv2 beside the
// program's own build folder. Throws HostError when there is none.
std::filesystem::path bundleFolder();

} // namespace k72cli

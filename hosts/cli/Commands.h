// The jobs of the k72 command: the demo, offline rendering and installing the bundle.
#pragma once

#include <string>
#include <vector>

namespace k72cli {

// Each returns the process's exit status and reports on stdout (results) and stderr (errors).
int demoCommand(const std::vector<std::string>& args);
int renderCommand(const std::vector<std::string>& args);
int installCommand(const std::vector<std::string>& args);

}  // namespace k72cli

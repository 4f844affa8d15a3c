// The jobs of the k72 command: the demo, offline rendering, installing the bundle and the version line.
#pragma once

#include <string>
#include <vector>

namespace k72cli {

// Each returns the process's exit status and reports on stdout (results) and stderr (errors).
int demoCommand(const std::vector<std::string>& args);
int renderCommand(const std::vector<std::string>& args);
int installCommand(const std::vector<std::string>& args);
// "K-72 · VERSION <v> · BUILD <b>": the line at the foot of the field manual's pages.
std::string versionLine();

}  // namespace k72cli

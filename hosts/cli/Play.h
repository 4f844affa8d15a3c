// `k72 play`: the standalone player.
#pragma once

#include <string>
#include <vector>

namespace k72cli {

// Opens the faceplate in a window over the unit running on the audio device; returns the exit status.
int playCommand(const std::vector<std::string>& args);

}  // namespace k72cli

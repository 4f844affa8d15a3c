// The rig that rode with a take, read from its rig file for loading.
#pragma once

#include <optional>

#include "src/rig/Rig.h"
#include "src/tape/VantorTake.h"

namespace k72 {

// The take's rig: its rig file read (at most 1 MiB) and decoded leniently over the default rig, but only
// when the file is a JSON object holding a rig's own keys ("chain" or "amp"), so that any other JSON
// (a list of notes, another app's settings) never passes for the default rig. Nothing otherwise.
std::optional<Rig> takeRig(const VantorTake& take);

}  // namespace k72

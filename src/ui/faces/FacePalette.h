// The colours of the six themed pedals: a three-colour plate gradient and an accent per kind, shared by their
// faces and by their tiles on the pedal board.
#pragma once

#include "platform/ui/Color.h"
#include "src/rig/PedalKind.h"

#include <array>
#include <optional>

namespace k72 {

// Light, middle and dark plate colours of a themed kind (quartz to wireless); none for every other kind.
std::optional<std::array<ui::Color, 3>> facePalette(PedalKind kind);

// The accent of a themed kind, in which its face is outlined; none for every other kind.
std::optional<ui::Color> faceAccent(PedalKind kind);

}  // namespace k72

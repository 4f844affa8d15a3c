// The speaker grille: two families of diagonal lines, the "K·72" badge, and an optional legend with a chevron.
#pragma once

#include "platform/ui/Modifiable.h"

#include <optional>
#include <string>

namespace k72 {

struct GrilleBand {
  std::optional<std::string> legend{};

  // The two line families for a band of w × h points, each one path.
  static ui::Path risingLines(double w, double h);
  static ui::Path fallingLines(double w, double h);

  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

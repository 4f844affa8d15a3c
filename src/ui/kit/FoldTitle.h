// A section title that folds its section: a chevron box beside it and a tap anywhere on the row, wherever the
// environment holds a fold action; a plain title elsewhere.
#pragma once

#include "platform/ui/View.h"

namespace k72 {

struct FoldTitle {
  ui::View body(ui::Scope& scope, ui::View title) const;
};

}  // namespace k72

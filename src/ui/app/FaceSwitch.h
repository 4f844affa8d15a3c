// Shows the part face (with the part-face environment flag set) or the whole face, following a FaceMode.
#pragma once

#include "platform/ui/Modifiable.h"
#include "src/ui/app/FaceMode.h"

#include <functional>
#include <memory>

namespace k72 {

struct FaceSwitch {
  std::shared_ptr<FaceMode> mode;
  std::function<ui::View()> part;
  std::function<ui::View()> whole;

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

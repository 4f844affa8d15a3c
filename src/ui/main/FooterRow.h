// The footer: the version text and the FLUSH button, which asks the render path to reset the signal chain.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

class RigController;

struct FooterRow {
  // Raises the parameter block's flush request by one (wrapping) and says so.
  static void flush(RigController& ctl);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

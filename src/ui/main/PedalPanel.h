// The pedal section: the face of the selected pedal (the looper's, a themed pedal's animated face, or the
// generic face of the classic pedals), sized for the desk or the compact part face.
#pragma once

#include "platform/ui/Modifiable.h"
#include "src/rig/PedalKind.h"

namespace k72 {

struct PedalPanel {
  bool deskFill = false;  // fill the height the container offers; else 290 points high
  bool roomy = false;     // the face may use its roomy layout, when it also fills the desk

  // The face of `kind`, without framing; nothing for a face that is not part of the build.
  static ui::View face(PedalKind kind);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

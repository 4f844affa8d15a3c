// Environment values of the faceplate: the fold action of a section, the compact part face, roomy pedal faces.
#pragma once

#include "platform/ui/Environment.h"

namespace k72 {

// The fold action of the section a view stands in; absent (empty) outside a foldable section.
struct FoldSectionKey {
  using Value = ui::Action;
  static ui::Action defaultValue() { return {}; }
};

// True while the interface is shown as the compact part face.
struct PartFaceKey {
  using Value = bool;
  static bool defaultValue() { return false; }
};

// True where a pedal face has room for its roomy layout.
struct PedalRoomyKey {
  using Value = bool;
  static bool defaultValue() { return false; }
};

}  // namespace k72

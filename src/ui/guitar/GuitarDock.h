// The guitar dock: header with the instrument switch and the MIDI lamp, fold tabs, the neck, the chord
// chips and the plate, arranged for the area it is given; its settings reach the string synthesizer.
#pragma once

#include "platform/ui/View.h"
#include "src/ui/guitar/FretCmd.h"

namespace k72 {

struct GuitarDock {
  bool wide = true;
  bool plateLeading = true;
  bool lying = false;

  // The related test of a chip against the held chord: the chip's triad lies in the held chord's
  // major key (a minor chord's relative major).
  static bool isRelated(const ChordSpec& held, int pc, bool minor);
  // The header's hint line.
  static std::string hint(bool open, const std::optional<ChordSpec>& chord);

  ui::View body(ui::Scope& scope) const;
};

}  // namespace k72

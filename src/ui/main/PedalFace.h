// The generic face of the six classic pedals (compressor, drive, fuzz, chorus, delay, reverb) in the pedal
// enclosure: knobs, the pedal scope as window, the delay's time and tap tags, the reverb's decay and mode tag.
#pragma once

#include "platform/ui/Modifiable.h"
#include "src/controller/RigController.h"
#include "src/rig/Rig.h"

#include <string>

namespace k72 {

struct PedalFace {
  PedalKind kind = PedalKind::comp;

  // "1/4", "1/8·", "1/8", "1/8T".
  static std::string subdivisionLabel(RigController::Subdivision subdivision);
  // The reverb's mode row from its fifth knob: 0 ROOM, 1 PLATE, 2 HALL.
  static int reverbRow(const PedalConfig& reverb);
  static std::string reverbModeName(int row);
  // The reverb's decay readout ("2.2 S").
  static std::string reverbDecay(const PedalConfig& reverb);
  // The title line: model code, " · ", name.
  static std::string title(PedalKind kind);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

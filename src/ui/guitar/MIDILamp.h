// The dock header's MIDI lamp: off, listening, or playing while MIDI holds a note; a tap runs its toggle.
#pragma once

#include "platform/ui/View.h"
#include "src/controller/BenchLights.h"

#include <memory>
#include <string>

namespace k72 {

struct MIDILamp {
  std::shared_ptr<BenchLights> lights;  // observed: the lamp follows the notes the host holds
  bool on = true;
  ui::Action toggle;

  enum class State { off, listening, playing };
  // The lamp's state for `on` and whether any note is held.
  static State state(bool on, bool held);
  static std::string accessibilityValue(State state);

  ui::View body(ui::Scope& scope) const;
};

}  // namespace k72

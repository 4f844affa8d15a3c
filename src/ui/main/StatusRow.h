// The status strip: a level meter, the audio route, the input ring's fault counters, and either the
// microphone's state (a button that switches it) or the latency; redrawn every 0.05 s.
#pragma once

#include "platform/ui/Modifiable.h"
#include "src/ui/kit/Palette.h"

#include <cstdint>
#include <string>

namespace k72 {

struct StatusRow {
  // What the strip's end shows about the microphone: the first condition that holds, or the latency.
  struct MicState {
    std::string text;
    ui::Color color;
    bool button = false;
    friend bool operator==(const MicState&, const MicState&) = default;
  };
  static MicState micState(bool micMuted, bool speakerGuard, bool micBleedRisk, double latencyMs);
  // "IN · <input>  →  OUT · <output>".
  static std::string routeText(const std::string& input, const std::string& output);
  // "D<underruns> O<overruns> R0", or nothing while both counters are 0.
  static std::string faultText(std::int64_t underruns, std::int64_t overruns);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

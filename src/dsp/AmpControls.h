// The amp's knob values for one control step; its member defaults are the amp's settings before any rig.
#pragma once

#include <cstdint>

namespace k72 {

// Knob values for one control step, already clamped to their ranges by the caller.
struct AmpControls {
  bool bassSpeaker = false;
  int32_t cabIndex = 0;  // 1-based impulse response, 0 = built-in cabinet
  float volume = 0.35f, treble = 0.55f, bass = 0.5f, reverb = 0.25f, dwell = 0.4f;
  float tremSpeed = 0.35f, tremIntensity = 0.0f, master = 0.7f;
};

}  // namespace k72

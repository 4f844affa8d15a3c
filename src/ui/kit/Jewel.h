// The amp's pilot lamp: a small jewel that glows brighter with the output level.
#pragma once

#include "platform/ui/Modifiable.h"

namespace k72 {

struct Jewel {
  float level = 0;

  // The glow rises from rest to full in 200 steps, each under one 8-bit step of the lamp's opacity: levels
  // within a step draw alike, and one below half a step (about -67 dB) lights the lamp as at rest.
  static constexpr int kSteps = 200;
  // The steps of glow above rest for `level`, 0 to kSteps: what the lamp shows, for fingerprinting it.
  static int glowSteps(float level);
  // The glow for `level`: 0.45 at rest, full from a level of 1/6 up, in whole steps.
  static double glow(float level);
  ui::View body() const;

  UI_MODIFIERS
};

}  // namespace k72

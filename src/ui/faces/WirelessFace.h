// The wireless pedal's face: the AM dial over the DIAL, DRIFT, STATIC, GLOW and MIX knobs and the stomp switch,
// with the station readout in the header. A tap on the dial tunes to a random station by setting DIAL.
#pragma once

#include "platform/ui/Modifiable.h"

#include <string>

namespace k72 {

class RandomSource;
class RigController;

struct WirelessFace {
  static constexpr double kLowestTap = 0.05;   // 590 KC
  static constexpr double kHighestTap = 0.95;  // 1550 KC

  // The readout for station `n`: "960 KC" for 96.
  static std::string readout(int station);
  // A DIAL value drawn uniformly from 0.05 to 0.95, both ends included.
  static double randomDial(RandomSource& random);
  // Tunes to a random station: DIAL set through the controller to a value of `randomDial`.
  static void findStation(RigController& ctl, RandomSource& random);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

// The quartz pedal's face, drawn as a chronograph: the watch dial that sets RATE beside an amber LCD with the
// week's day buttons, the equalizer and the step period's readout; a row of plate buttons that clear the lap
// memory and edit the week; the MIX, LAP and SWING knobs with the stomp switch.
#pragma once

#include "platform/ui/Modifiable.h"

#include <memory>

namespace k72 {

class RigController;

struct QuartzFace {
  static const ui::Color lcd;     // the LCD's amber backlight
  static const ui::Color lcdInk;  // the LCD's ink

  // The face's operations, each on the controller of the environment.
  static void toggleDay(RigController& ctl, int shownPattern, int day);
  static void lapReset(RigController& ctl);
  static void rotateWeekBack(RigController& ctl);
  static void rotateWeekForward(RigController& ctl);
  // Toasts "WEEK INVERTED" only when the rig changed (nothing to invert without a quartz on the board).
  static void invertWeek(RigController& ctl);
  static void nextWeekPreset(RigController& ctl);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72

// The looper's states and what the looper screens say in each: names, status lines, the loop sheet's pedal
// button hints, state lines and colours; and the screens' one-shot requests into the parameter block.
#pragma once

#include "platform/ui/Color.h"

#include <string>

namespace k72 {

class RigParams;

enum class LoopState { empty, recording, playing, holding, counting, overdubbing };

// What the screens know of the loop. Nothing reports a loop in this unit: the screens show `empty` with every
// duration 0 and the count-in beat 1.
struct LoopReport {
  LoopState state = LoopState::empty;
  double seconds = 0;        // seconds of tape in the empty state; the first duration otherwise
  double length = 0;         // the second duration of the status lines
  int beat = 1;              // count-in beat
  bool endEditable = false;  // a loop is held whose end can be edited

  std::string name() const;
  // The looper face's status line; `bpm` for the counting state.
  std::string statusLine(int bpm) const;

  // The loop sheet's pedal button: its hint, the hint's colour and the button's fill.
  std::string sheetHint(bool countIn) const;
  ui::Color sheetHintColor() const;
  ui::Color sheetFill() const;
  // The loop sheet's state line and loop time.
  std::string sheetStateLine(int bpm) const;
  std::string sheetLoopTime() const;

  // Which of HOLD, STOP and CLEAR a tap can reach, and whether HOLD and STOP show active.
  bool holdEnabled() const;
  bool holdActive() const { return state == LoopState::holding; }
  bool clearEnabled() const { return state != LoopState::empty && state != LoopState::counting; }
};

// CLEAR: one more loop-clear request (the counter wraps).
void requestLoopClear(RigParams& params);
// FULL: the whole take as the loop. The target is written before the request counter, which is published with
// release, so a reader that loads the counter with acquire sees the target of that request.
void requestLoopFull(RigParams& params);

}  // namespace k72

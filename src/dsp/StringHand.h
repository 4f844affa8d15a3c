// Assigns MIDI notes to strings for the instrument and tracks the sustain pedal.
#pragma once

#include <array>
#include <cstdint>

namespace k72 {

// Kept by the render state and used only on the render thread.
struct StringHand {
  struct Release {
    int string = -1;        // the string that held the note, −1 when none did
    bool released = false;  // false while the sustain pedal keeps it ringing
  };

  bool bass = false;                                // four strings instead of six
  std::array<int, 6> note{-1, -1, -1, -1, -1, -1};  // MIDI note held on each string, −1 none
  std::array<bool, 6> keyDown{};
  std::array<uint64_t, 6> born{};  // clock at the note's start
  uint64_t clock = 0;              // counts note-ons
  bool pedalDown = false;

  int stringCount() const { return bass ? 4 : 6; }

  // Picks the string for a new note and marks it held; returns the string index.
  int noteOn(int n);

  // Lets go of the key holding note n; the string keeps its note while the pedal is down.
  Release noteOff(int n);
};

}  // namespace k72

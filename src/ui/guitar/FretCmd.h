// The fretboard's string commands, the chord held on the dock with its barre voicings, and the note names.
#pragma once

#include <array>
#include <string>

namespace k72 {

// One command of the touch surface for the string synthesizer. Strings count from the lowest (0) upward;
// `midi` is the open string's note plus the fret.
struct FretCmd {
  enum class Kind { pluck, slide, bend, lift };
  Kind kind = Kind::pluck;
  int string = 0;
  int midi = 0;        // pluck, slide
  float strength = 0;  // pluck, 0 to 1
  float cents = 0;     // bend, 0 to 200
  // Pluck: seconds after it is sent at which the string sounds (the later strings of a strum), so the
  // synthesizer can hold the strum's gaps to the frame.
  double delay = 0;

  static FretCmd pluck(int string, int midi, float strength, double delay = 0) {
    return {Kind::pluck, string, midi, strength, 0, delay};
  }
  static FretCmd slide(int string, int midi) { return {Kind::slide, string, midi, 0, 0}; }
  static FretCmd bend(int string, float cents) { return {Kind::bend, string, 0, 0, cents}; }
  static FretCmd lift(int string) { return {Kind::lift, string, 0, 0, 0}; }
  bool operator==(const FretCmd&) const = default;
};

// The chord held on the dock: root pitch class 0 to 11 and major or minor.
struct ChordSpec {
  int pc = 0;
  bool minor = false;
  bool operator==(const ChordSpec&) const = default;

  // The barre voicing of zone 0 (the lower of the E and A shapes), 1 (the other shape) or 2 (zone 0 an
  // octave up), string 0 first; −1 for a string not played. Zones outside 0…2 count as the nearest.
  std::array<int, 6> frets(int zone) const;
};

// Note names by pitch class (the sharp is U+266F); any integer is taken mod 12 into 0…11.
extern const std::array<std::string, 12> noteNames;
const std::string& noteName(int pitch);

}  // namespace k72

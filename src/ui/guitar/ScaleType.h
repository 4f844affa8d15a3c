// Scales as semitone intervals, triad qualities, and the diatonic triads of a seven-note scale in a key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k72 {

enum class ChordQuality { major, minor, dim, aug };

// "Major", "Minor", "Diminished", "Augmented"; the reverse takes only those exact spellings.
std::string_view rawValue(ChordQuality quality);
std::optional<ChordQuality> chordQuality(std::string_view raw);
extern const std::vector<ChordQuality> allChordQualities;

struct Chord {
  int root = 0;  // pitch class 0…11
  ChordQuality quality = ChordQuality::major;
  bool operator==(const Chord&) const = default;
};

struct DiatonicChord {
  int degree = 1;       // 1…7
  std::string numeral;  // "I", "ii", "vii°", "III+"
  Chord chord;
  bool operator==(const DiatonicChord&) const = default;
};

struct ScaleType {
  std::string name;
  std::vector<int> intervals;  // semitones above the root, ascending, from 0
  bool operator==(const ScaleType&) const = default;

  // The thirteen scales, in table order.
  static const std::vector<ScaleType>& all();

  // The triads of the seven degrees in `key`; empty unless the scale has exactly seven notes.
  std::vector<DiatonicChord> diatonicChords(int key) const;
  // The triad stacked in thirds on degree index 0…6; none for another index, a scale that is not
  // seven notes long, or a third and fifth that make no known quality.
  std::optional<DiatonicChord> triad(int degree, int key) const;
};

}  // namespace k72

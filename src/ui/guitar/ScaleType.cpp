// The scale table and the diatonic triads built by stacking thirds inside a scale.
#include "src/ui/guitar/ScaleType.h"

#include <array>

#include "platform/foundation/Text.h"

namespace k72 {

namespace {

// Pitch differences wrap into 0…11, negative ones included, and triad() uses that to measure a
// third and a fifth above a scale degree, match them to a quality and name the result.
// diatonicChords() gathers those triads in degree order. Quality names are spelled in one switch,
// which chordQuality() searches for the reverse reading, so the two directions stay in step.
int mod12(int v) { return ((v % 12) + 12) % 12; }

constexpr std::array<std::string_view, 7> kNumerals = {"I", "II", "III", "IV", "V", "VI", "VII"};

}  // namespace

const std::vector<ChordQuality> allChordQualities = {ChordQuality::major, ChordQuality::minor, ChordQuality::dim,
                                                     ChordQuality::aug};

std::string_view rawValue(ChordQuality quality) {
  switch (quality) {
    case ChordQuality::major:
      return "Major";
    case ChordQuality::minor:
      return "Minor";
    case ChordQuality::dim:
      return "Diminished";
    case ChordQuality::aug:
      return "Augmented";
  }
  return "Major";
}

std::optional<ChordQuality> chordQuality(std::string_view raw) {
  for (ChordQuality q : allChordQualities)
    if (rawValue(q) == raw) return q;
  return std::nullopt;
}

const std::vector<ScaleType>& ScaleType::all() {
  static const std::vector<ScaleType> table = {
      {"Major", {0, 2, 4, 5, 7, 9, 11}},
      {"Minor", {0, 2, 3, 5, 7, 8, 10}},
      {"Major Pentatonic", {0, 2, 4, 7, 9}},
      {"Minor Pentatonic", {0, 3, 5, 7, 10}},
      {"Blues", {0, 3, 5, 6, 7, 10}},
      {"Tizita", {0, 2, 4, 7, 9}},
      {"Tizita Minor", {0, 2, 3, 7, 8}},
      {"Dorian", {0, 2, 3, 5, 7, 9, 10}},
      {"Phrygian", {0, 1, 3, 5, 7, 8, 10}},
      {"Lydian", {0, 2, 4, 6, 7, 9, 11}},
      {"Mixolydian", {0, 2, 4, 5, 7, 9, 10}},
      {"Locrian", {0, 1, 3, 5, 6, 8, 10}},
      {"Harmonic Minor", {0, 2, 3, 5, 7, 8, 11}},
  };
  return table;
}

std::vector<DiatonicChord> ScaleType::diatonicChords(int key) const {
  std::vector<DiatonicChord> out;
  if (intervals.size() != 7) return out;
  for (int i = 0; i < 7; ++i)
    if (auto t = triad(i, key)) out.push_back(*t);
  return out;
}

std::optional<DiatonicChord> ScaleType::triad(int degree, int key) const {
  if (intervals.size() != 7 || degree < 0 || degree > 6) return std::nullopt;
  // Indexes past the seventh note wrap without adding an octave, and mod12 makes up for it: on
  // degree index 6 of Major the root is 11 and the third 2, so 2 - 11 = -9 becomes 3, and the
  // fifth 5 - 11 = -6 becomes 6, a diminished triad.
  const auto at = [&](int i) { return intervals[static_cast<std::size_t>(i % 7)]; };
  const int r = at(degree);
  const int t = mod12(at(degree + 2) - r);
  const int f = mod12(at(degree + 4) - r);
  ChordQuality q;
  if (t == 4 && f == 7)
    q = ChordQuality::major;
  else if (t == 3 && f == 7)
    q = ChordQuality::minor;
  else if (t == 3 && f == 6)
    q = ChordQuality::dim;
  else if (t == 4 && f == 8)
    q = ChordQuality::aug;
  else
    return std::nullopt;
  std::string numeral(kNumerals[static_cast<std::size_t>(degree)]);
  if (q == ChordQuality::minor || q == ChordQuality::dim) numeral = fnd::asciiLowercased(numeral);
  if (q == ChordQuality::dim) numeral += "\u00B0";
  if (q == ChordQuality::aug) numeral += "+";
  // The key is reduced before the addition, so any int is accepted without overflow. Key 9 with
  // the Minor scale's degree index 2 gives 9 + 3 = 12, which wraps to root 0.
  return DiatonicChord{degree + 1, numeral, Chord{mod12(mod12(key) + r), q}};
}

}  // namespace k72

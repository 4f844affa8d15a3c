// The scale table and its diatonic triads, and the chord qualities' names.
#include <gtest/gtest.h>

#include <vector>

#include "src/ui/guitar/ScaleType.h"

namespace {

using k72::ChordQuality;
using k72::ScaleType;

// The match is exact. The reference points into the table behind ScaleType::all(), so that table
// has to outlive the call. An unknown name throws, so a misspelt scale fails its test at once.
const ScaleType& scale(const std::string& name) {
  for (const auto& s : ScaleType::all())
    if (s.name == name) return s;
  throw std::runtime_error("no scale " + name);
}

// One entry per degree, seven in each list. The roots already include the key and are wrapped into
// 0…11.
struct Expect {
  std::vector<std::string> numerals;
  std::vector<int> roots;
};

// The size check is fatal and returns from this helper, which keeps triads[i] in range when a
// scale yields fewer chords. The lists in e are indexed unchecked, so both need seven entries.
void expectTriads(const std::string& name, int key, const Expect& e) {
  const auto triads = scale(name).diatonicChords(key);
  ASSERT_EQ(triads.size(), 7u) << name;
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(triads[i].degree, int(i) + 1) << name;
    EXPECT_EQ(triads[i].numeral, e.numerals[i]) << name << " " << i;
    EXPECT_EQ(triads[i].chord.root, e.roots[i]) << name << " " << i;
  }
}

TEST(GuitarScales, DiatonicTriadsOfTheSevenNoteScales) {
  expectTriads("Major", 0, {{"I", "ii", "iii", "IV", "V", "vi", "vii\u00B0"}, {0, 2, 4, 5, 7, 9, 11}});
  // Roots wrap at the octave: the third degree is 9 + 4 = 13, which becomes 1.
  expectTriads("Major", 9, {{"I", "ii", "iii", "IV", "V", "vi", "vii\u00B0"}, {9, 11, 1, 2, 4, 6, 8}});
  expectTriads("Harmonic Minor", 9, {{"i", "ii\u00B0", "III+", "iv", "V", "VI", "vii\u00B0"}, {9, 11, 0, 2, 4, 5, 8}});
  expectTriads("Dorian", 2, {{"i", "ii", "III", "IV", "v", "vi\u00B0", "VII"}, {2, 4, 5, 7, 9, 11, 0}});
  const auto c = scale("Harmonic Minor").diatonicChords(9);
  EXPECT_EQ(c[2].chord.quality, ChordQuality::aug);
  EXPECT_EQ(c[6].chord.quality, ChordQuality::dim);
  // Keys outside 0…11 still give roots in 0…11.
  expectTriads("Major", -3, {{"I", "ii", "iii", "IV", "V", "vi", "vii\u00B0"}, {9, 11, 1, 2, 4, 6, 8}});
  // Both -3 and 21 are key 9 an octave away. A bare % 12 would leave -3 negative in C++, so the
  // wrap has to handle that sign.
  expectTriads("Major", 21, {{"I", "ii", "iii", "IV", "V", "vi", "vii\u00B0"}, {9, 11, 1, 2, 4, 6, 8}});
}

TEST(GuitarScales, TableHasThirteenScalesAndOnlySevenNoteOnesHaveTriads) {
  const auto& all = ScaleType::all();
  ASSERT_EQ(all.size(), 13u);
  EXPECT_EQ(all.front().name, "Major");
  EXPECT_EQ(all.back().name, "Harmonic Minor");
  // Two scales may share their intervals and still be different entries, so equality has to look
  // beyond the intervals.
  EXPECT_EQ(scale("Tizita").intervals, scale("Major Pentatonic").intervals);
  EXPECT_FALSE(scale("Tizita") == scale("Major Pentatonic"));
  for (const auto& s : all) {
    for (int key : {0, 5, 11}) {
      const auto triads = s.diatonicChords(key);
      EXPECT_EQ(triads.size(), s.intervals.size() == 7 ? 7u : 0u) << s.name;
    }
  }
  // The degree index counts from 0, so 7 is one past the last triad of a seven-note scale. Blues
  // gives none even at index 0.
  EXPECT_FALSE(scale("Major").triad(7, 0).has_value());
  EXPECT_FALSE(scale("Blues").triad(0, 0).has_value());
}

TEST(GuitarScales, ChordQualityNamesMatchExactly) {
  EXPECT_EQ(k72::chordQuality("Diminished"), ChordQuality::dim);
  EXPECT_EQ(k72::chordQuality("Augmented"), ChordQuality::aug);
  for (const char* bad : {"diminished", "Dim", "major", "", "Major "}) EXPECT_FALSE(k72::chordQuality(bad)) << bad;
  // Every listed quality must survive the trip to its name and back, so a name changed on one side
  // only fails here.
  for (ChordQuality q : k72::allChordQualities) EXPECT_EQ(k72::chordQuality(k72::rawValue(q)), q);
}

}  // namespace

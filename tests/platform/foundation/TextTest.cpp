// Name ordering (scalar order after canonical composition, no locale rules) and trimming blanks.
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextOrder, ScalarOrderAfterCanonicalComposition) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"A.aif", "b.wav", true},  // upper case before lower case
      {"b.wav", "B.wav", false},
      {"10.wav", "9.wav", true},  // digits one by one
      {"\xC3\xA9"
       "a",
       "e\xCC\x81"
       "x",
       true},  // precomposed é sorts as e + accent
      {"e\xCC\x81"
       "x",
       "\xC3\xA9"
       "a",
       false},
      {"\xC3\xA9", "e\xCC\x81", false},  // the same name written two ways
      {"\xFF", "a", false},              // invalid UTF-8 still orders without crashing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fnd::scalarLess(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

TEST(TextTrim, BlanksGoFromBothEndsOnly) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  const Case cases[] = {
      {"  CLEAN  ", "CLEAN"},
      {"\tMY RIG\t", "MY RIG"},                          // inner blanks stay
      {"\xC2\xA0\xE3\x80\x80Name\xE2\x80\xAF", "Name"},  // no-break, ideographic, narrow no-break spaces
      {"\xE2\x80\x80x\xE2\x80\x8A", "x"},                // the first and last of U+2000...U+200A
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                // a zero-width space is no blank
      {"\nA\n", "\nA\n"},                                // line breaks are kept
      {" \t \xC2\xA0", ""},
      {"", ""},
      {" \xFF ", "\xEF\xBF\xBD"},  // an invalid byte comes back as U+FFFD
      {"\xC3\xA9 ", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(fnd::trimBlanks(c.text), c.trimmed) << c.text;
}

TEST(TextLower, OnlyTheAsciiLettersChange) {
  struct Case {
    const char* text;
    const char* lowered;
  };
  const Case cases[] = {
      {"Take.WAV", "take.wav"},
      {"HTTPS", "https"},
      {"@[`{ AZ az 09", "@[`{ az az 09"},  // the bytes beside the letter ranges stay
      {"ÃTÃ", "ÃtÃ"},          // "ÉTÉ": the accented letters are left as they are
      {"ÿ", "ÿ"},                          // an invalid byte is kept, not replaced
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fnd::asciiLowercased(c.text), c.lowered) << c.text;
}

}  // namespace

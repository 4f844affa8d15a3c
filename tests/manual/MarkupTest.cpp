// The manual's markup: runs of labels, links and strong text, and the marks a search text leaves.
#include "src/manual/VantorManualMarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k72 {
namespace {

using Run = VantorManualMarkup::Run;
using Kind = Run::Kind;

// Only a link has a target. The other three helpers leave the third field empty, so a run that
// picks up a stray target compares unequal.
Run text(std::string s) { return {Kind::text, std::move(s), {}}; }
Run label(std::string s) { return {Kind::label, std::move(s), {}}; }
// The arguments follow the markup, target first, but Run holds the shown words before the target.
// Swapping them here would make the link cases expect the wrong field.
Run link(std::string target, std::string shown) { return {Kind::link, std::move(shown), std::move(target)}; }
Run strong(std::string s) { return {Kind::strong, std::move(s), {}}; }

// The name becomes the last part of the test's name, and GoogleTest takes only letters, digits and
// underscores there, without repeats.
struct RunsCase {
  const char* name;
  std::string paragraph;
  std::vector<Run> runs;
};

class MarkupRuns : public ::testing::TestWithParam<RunsCase> {};

// The whole list is compared, so kind, words, target and order all count. Plain text must also
// arrive as one run: a failed mark split into two text runs would not match.
TEST_P(MarkupRuns, ScansTheParagraphIntoRuns) {
  EXPECT_EQ(VantorManualMarkup::runs(GetParam().paragraph), GetParam().runs);
}

// These are line breaks outside ASCII, three bytes each in UTF-8. The cases expect them to end a
// label or strong text just as a newline does, which a check for the newline byte alone would
// miss.
const std::string ls = "\u2028", ps = "\u2029";

// A mark that does not complete stays in the plain text, braces or stars included. A mark needs at
// least one character inside and closes at the first pair after it: in five stars, two open, the
// third is the content and the last two close, giving a strong star, while four stars have nothing
// to hold. In the same way three closing braces after an opening pair give a label holding one
// brace. Labels, strong text and shown words may not cross a line break, but a link's target may.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupRuns,
    ::testing::Values(RunsCase{"empty", "", {}}, RunsCase{"plain", "Turn it up.", {text("Turn it up.")}},
                      RunsCase{"allThree",
                               "Turn {{dwell}} up, then see [[reverb|the reverb]] for **more**",
                               {text("Turn "), label("dwell"), text(" up, then see "), link("reverb", "the reverb"),
                                text(" for "), strong("more")}},
                      RunsCase{"extraClosingBrace", "{{A}}}", {label("A"), text("}")}},
                      RunsCase{"braceInsideLabel", "{{}}}", {label("}")}},
                      RunsCase{"emptyLabel", "{{}}", {text("{{}}")}},
                      RunsCase{"unclosedLabel", "a {{B c", {text("a {{B c")}},
                      RunsCase{"linkWithTwoBars", "[[a|b|c]]", {link("a", "b|c")}},
                      RunsCase{"linkWithoutBar", "[[a]]", {text("[[a]]")}},
                      RunsCase{"linkWithEmptyTarget", "[[|b]]", {text("[[|b]]")}},
                      RunsCase{"linkWithEmptyShownText", "[[a|]]", {text("[[a|]]")}},
                      RunsCase{"linkTargetMayBreakALine", "[[a\nb|c]]", {link("a\nb", "c")}},
                      RunsCase{"webTargetIsStillALinkRun", "[[https://x.org|site]]", {link("https://x.org", "site")}},
                      RunsCase{"twoStrongs", "**a** and **b**", {strong("a"), text(" and "), strong("b")}},
                      RunsCase{"fourStarsAreNotStrong", "****", {text("****")}},
                      RunsCase{"fiveStarsHoldOneStar", "*****", {strong("*")}},
                      RunsCase{"unclosedStrong", "**a", {text("**a")}},
                      RunsCase{"noNesting", "**{{A}}**", {strong("{{A}}")}},
                      RunsCase{"firstMatchWins", "{{a**b}}c**", {label("a**b"), text("c**")}},
                      RunsCase{"shortestLabel", "{{a}} b}}", {label("a"), text(" b}}")}},
                      RunsCase{"labelOverNewline", "{{a\nb}}", {text("{{a\nb}}")}},
                      RunsCase{"labelOverCarriageReturn", "{{a\rb}}", {text("{{a\rb}}")}},
                      RunsCase{"labelOverLineSeparator", "{{a" + ls + "b}}", {text("{{a" + ls + "b}}")}},
                      RunsCase{"strongOverParagraphSeparator", "**a" + ps + "b**", {text("**a" + ps + "b**")}},
                      RunsCase{"strongOverNextLine", "**a\u0085b**", {text("**a\u0085b**")}},
                      RunsCase{"shownTextOverNewline", "[[a|b\nc]]", {text("[[a|b\nc]]")}},
                      RunsCase{"breakThenGoodMark", "{{a\n{{b}}", {text("{{a\n"), label("b")}},
                      RunsCase{"nonAscii", "é {{ß}} 日本", {text("é "), label("ß"), text(" 日本")}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(MarkupRuns, LongInputScansInLinearTime) {
  // A line of openers that never close, then good marks on the next line: a scanner that looks for
  // each opener's closing pair afresh takes quadratic time here (a backtracking one its stack too).
  const std::size_t n = 100000;
  // Each repeat is eight bytes, so the line of openers is 800,000 bytes long and holds 100,000
  // label openers and as many link openers.
  std::string paragraph;
  for (std::size_t i = 0; i < n; ++i) paragraph += "{{[[x|* ";
  // The newline matters: without it the very first label opener would pair with the closing braces
  // of the last label and swallow the whole paragraph. With it, the openers must all fail and the
  // marks after it must still be found.
  paragraph += "\n**end** {{A}}";
  const auto runs = VantorManualMarkup::runs(paragraph);
  // A fatal check, because the lines below index the runs and would read past the end of a shorter
  // list.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].kind, Kind::text);
  // The text run is everything before the good marks, newline included: 800,001 bytes.
  EXPECT_EQ(runs[0].text.size(), paragraph.size() - std::string("**end** {{A}}").size());
  EXPECT_EQ(runs[1], strong("end"));
  EXPECT_EQ(runs[2], text(" "));
  EXPECT_EQ(runs[3], label("A"));

  // A long label, a long strong text and a long shown text are recognised whole.
  const std::string longWords(n, 'w');
  EXPECT_EQ(VantorManualMarkup::runs("{{" + longWords + "}}"), std::vector<VantorManualMarkup::Run>{label(longWords)});
  EXPECT_EQ(VantorManualMarkup::runs("[[t|" + longWords + "]]"),
            std::vector<VantorManualMarkup::Run>{link("t", longWords)});
}

// Here the runs become the pieces the reader sees. A label is upper-cased only at this stage,
// since the scan itself keeps it as written, and a link's target becomes an address only when one
// can be formed from it.
TEST(MarkupPieces, LabelsUpperCasedAndOnlyInBookTargetsLink) {
  const auto styled = VantorManualMarkup::attributed(
      "See {{dwell}}, [[reverb|the reverb]], [[https://x.org|the site]], [[a b|spaced]] and **this**", "");
  using Piece = VantorManualMarkup::Piece;
  // The third field is the address. Link pieces without one keep their kind and their shown words,
  // so the text still reads whole when the target is refused.
  const std::vector<Piece> expected = {
      {Kind::text, "See ", std::nullopt},
      {Kind::label, "DWELL", std::nullopt},
      {Kind::text, ", ", std::nullopt},
      {Kind::link, "the reverb", std::string("vantormanual://reverb")},
      {Kind::text, ", ", std::nullopt},
      {Kind::link, "the site", std::nullopt},  // a target with a scheme is never a link
      {Kind::text, ", ", std::nullopt},
      {Kind::link, "spaced", std::nullopt},  // no address can be made of it
      {Kind::text, " and ", std::nullopt},
      {Kind::strong, "this", std::nullopt},
  };
  EXPECT_EQ(styled.pieces, expected);
  // An empty search text leaves no marks, rather than one at each position.
  EXPECT_TRUE(styled.marks.empty());
}

// A range is a start and a length, both in bytes, counted through the shown words of all pieces
// joined together and not through the markup.
struct MarkCase {
  const char* name;
  std::string paragraph;
  std::string needle;
  std::vector<VantorManualMarkup::Range> marks;
};

class MarkupMarks : public ::testing::TestWithParam<MarkCase> {};

// Pieces are left out of the comparison: these cases check only where the marks fall.
TEST_P(MarkupMarks, MarksEveryOccurrenceAcrossPieces) {
  EXPECT_EQ(VantorManualMarkup::attributed(GetParam().paragraph, GetParam().needle).marks, GetParam().marks);
}

// The label case shows DWELLing, where "elli" starts at byte 2 and covers four bytes, three in the
// label and one in the text after it. A search goes on after the end of a hit, so "aa" in "aaa"
// marks bytes 0 and 1 and the one letter left is no hit. Accented and Greek letters here take two
// bytes each, hence steps of two and a length of 8 for four Greek letters. Capital sigma must
// match the final form of the small letter as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupMarks,
    ::testing::Values(MarkCase{"twice", "abab", "ab", {{0, 2}, {2, 2}}}, MarkCase{"noOverlap", "aaa", "aa", {{0, 2}}},
                      MarkCase{"emptyNeedle", "abab", "", {}}, MarkCase{"noHit", "abab", "c", {}},
                      // The label shows as DWELL: a lower-case needle finds it, and runs on into the text.
                      MarkCase{"acrossLabelAndText", "{{dwell}}ing", "elli", {{2, 4}}},
                      MarkCase{"insideShownWords", "see [[reverb|the Reverb]]", "reverb", {{8, 6}}},
                      MarkCase{"markupCharactersAreNotText", "**a**b", "*", {}},
                      MarkCase{"bytesOfUtf8", "éÉé", "é", {{0, 2}, {2, 2}, {4, 2}}},
                      MarkCase{"greekFinalSigma", "ΟΔΟΣ", "οδος", {{0, 8}}}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace k72

// The manual's search: trimming, matching, the three states of the column and the no-hit texts.
#include "src/manual/ManualSearch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace k72 {
namespace {

using Block = ManualSearch::Block;
using Kind = Block::Kind;

VantorManualBook fixture() {
  VantorManualBook book;
  book.thesis = {"Read me", {"Everything about **delay** is here."}, std::nullopt};
  book.colophon = "Made by hand.";
  book.groups = {
      {"I",
       "Amp head",
       {{"reverb", "Reverb", {"Turn {{dwell}} up for a wetter **spring**."}, "Head", ""},
        {"volume", "Volume", {"The first gain stage."}, std::nullopt, ""}}},
      {"II", "Board", {{"cp-1", "CP-1 Compressor", {"Evens out the [[tank|wet tail]]."}, "Board", ""}}},
  };
  return book.numbered();
}

std::vector<std::string> ids(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(b.scrollId.empty() ? "·" : b.scrollId);
  return out;
}

TEST(ManualSearch, TrimsSpacesAndTabsButNotLineBreaks) {
  EXPECT_EQ(ManualSearch::trimmed(" \t reverb \u00A0\u3000"), "reverb");
  EXPECT_EQ(ManualSearch::trimmed("\nreverb\n"), "\nreverb\n");
  EXPECT_EQ(ManualSearch::trimmed("  "), "");
}

TEST(ManualSearch, AtRestShowsTheWholeBook) {
  const auto book = fixture();
  ManualSearch search(book);
  for (const std::string query : {"", "   ", "\t"}) {
    search.setQuery(query);
    EXPECT_EQ(search.state(), ManualSearch::State::atRest) << query;
    EXPECT_EQ(ids(search.column()),
              (std::vector<std::string>{"manual-top", "·", "I", "reverb", "volume", "II", "cp-1", "·", "·"}));
    EXPECT_EQ(search.column().front().kind, Kind::thesis);
    EXPECT_EQ(search.column().back().kind, Kind::versionLine);
    EXPECT_EQ(search.showsClearButton(), !query.empty());
  }
  auto noColophon = book;
  noColophon.colophon.reset();
  EXPECT_EQ(ManualSearch(noColophon).column().back().kind, Kind::versionLine);
  EXPECT_EQ(ManualSearch(noColophon).column().size(), search.column().size() - 1);
}

TEST(ManualSearch, HitsNarrowToTheirGroupsInBookOrder) {
  const auto book = fixture();
  ManualSearch search(book);
  struct Case {
    std::string query;
    std::vector<std::string> column;
  };
  const std::vector<Case> cases = {
      {"reverb", {"I", "reverb"}},
      {"REVERB", {"I", "reverb"}},
      {"  Reverb\t", {"I", "reverb"}},
      {"dwell", {"I", "reverb"}},              // a label, as written
      {"wet", {"I", "reverb", "II", "cp-1"}},  // a link's shown words
      {"compressor", {"II", "cp-1"}},          // the title
      {"stage", {"I", "volume"}},
  };
  for (const auto& c : cases) {
    search.setQuery(c.query);
    EXPECT_EQ(search.state(), ManualSearch::State::narrowed) << c.query;
    EXPECT_EQ(ids(search.column()), c.column) << c.query;
    EXPECT_EQ(search.needle(), ManualSearch::trimmed(c.query));
  }
}

TEST(ManualSearch, SearchesOnlyTitlesAndPlainWords) {
  const auto book = fixture();
  ManualSearch search(book);
  // The number, the placement, the id, the group's numeral and title, the thesis, the colophon, the
  // link target and the markup characters are never searched.
  for (const std::string query : {"1.1", "head", "board", "Amp", "II", "delay", "hand", "{{", "**", "tank"}) {
    search.setQuery(query);
    EXPECT_EQ(search.state(), ManualSearch::State::emptyHanded) << query;
    EXPECT_EQ(search.hitCount(), 0u) << query;
  }
  search.setQuery("cp-1");
  EXPECT_EQ(search.hitCount(), 1u);  // only because the title holds it
}

TEST(ManualSearch, NothingFoundShowsOnlyItsBlock) {
  const auto book = fixture();
  ManualSearch search(book);
  search.setQuery(" delay ");
  EXPECT_EQ(search.column(), (std::vector<Block>{{Kind::nothingFound, 0, 0, "manual-top"}}));
  EXPECT_EQ(search.nothingFoundTitle(), "NOTHING IN THE BOOK SAYS “DELAY”");
  // A pasted page is quoted by its first 60 characters; 60 are quoted whole.
  search.setQuery(std::string(60, 'q'));
  EXPECT_EQ(search.nothingFoundTitle(), "NOTHING IN THE BOOK SAYS “" + std::string(60, 'Q') + "”");
  std::string page;
  for (int i = 0; i < 100000; ++i) page += "é";
  search.setQuery(page);
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "É";
  EXPECT_EQ(search.nothingFoundTitle(), "NOTHING IN THE BOOK SAYS “" + sixty + "…”");
  EXPECT_EQ(ManualSearch::nothingFoundHint("SPKR, REVERB, CHORDS"),
            "Try a name off the faceplate: Spkr, Reverb, Chords.");
  EXPECT_EQ(ManualSearch::nothingFoundHint(""), "Try a name off the faceplate: .");
}

// Text pasted into the field can be megabytes long: the search answers at once (it took seconds per
// keystroke when every entry folded the whole text), and odd text matches as it should.
TEST(ManualSearch, LongAndOddTextAnswersPromptly) {
  auto book = fixture();
  book.groups[1].entries.push_back({"amp", "🎸🎸", {"Ünïcode wörds."}, std::nullopt, ""});
  ManualSearch search(book);
  struct Case {
    std::string query;
    ManualSearch::State state;
    std::size_t hits;
  };
  const std::vector<Case> cases = {
      {std::string(2 << 20, 'e'), ManualSearch::State::emptyHanded, 0},
      {std::string(1 << 20, ' ') + "e" + std::string(1 << 20, '\t'), ManualSearch::State::narrowed, 4},
      {"🎸🎸", ManualSearch::State::narrowed, 1},  // four bytes a character, exactly the title
      {"ÜNÏCODE", ManualSearch::State::narrowed, 1},
      {std::string("\xff\xfe\xc3", 3), ManualSearch::State::emptyHanded, 0},
      {std::string("re\0verb", 7), ManualSearch::State::emptyHanded, 0},
  };
  const auto start = std::chrono::steady_clock::now();
  for (const auto& c : cases) {
    search.setQuery(c.query);
    EXPECT_EQ(search.state(), c.state) << c.query.substr(0, 16);
    EXPECT_EQ(search.hitCount(), c.hits) << c.query.substr(0, 16);
    search.column();
  }
  // A guard against the old seconds per keystroke, with room for sanitizers on a busy machine.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}

TEST(ManualSearch, OnlyAChangedTrimmedTextScrollsToTheTop) {
  const auto book = fixture();
  ManualSearch search(book);
  EXPECT_FALSE(search.setQuery(" "));
  EXPECT_TRUE(search.setQuery(" r"));
  EXPECT_FALSE(search.setQuery(" r "));
  EXPECT_TRUE(search.setQuery(" re "));
  EXPECT_TRUE(search.clear());
  EXPECT_FALSE(search.clear());
}

}  // namespace
}  // namespace k72

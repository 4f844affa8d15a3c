// The shipped book, resources/FieldManual.json: it loads, its ids, links and marks are sound, and it
// covers every figured entry, every pedal with its knobs and the amp's knobs.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"
#include "src/manual/ManualSearch.h"
#include "src/manual/VantorManualBook.h"
#include "src/manual/VantorManualMarkup.h"
#include "src/rig/PedalKind.h"

namespace k72 {
namespace {

using Kind = VantorManualMarkup::Run::Kind;

// The entries the manual sheet draws a figure for.
const std::vector<std::string> figuredIds = {
    "path",   "header",  "rear-panel",  "panel", "volume", "tone",     "reverb", "tremolo", "master",
    "jewel",  "speaker", "velcro",      "tile",  "cp-1",   "od-9",     "fz-3",   "ch-2",    "dl-1",
    "rv-1",   "lp-1",    "experiments", "qz-69", "hs-95",  "cv-40",    "bass",   "folds",   "neck",
    "chords", "plate",   "midi",        "deck",  "takes",  "spectrum", "plugins"};

// The book is decoded once for the whole suite and shared read-only by the tests. It is numbered
// but not filtered for the platform, so an entry marked for phones is still visible here.
class ShippedBook : public ::testing::Test {
 protected:
  // A failed ASSERT only returns from this function and leaves book_ null; SetUp then fails each
  // test before its body can dereference it.
  static void SetUpTestSuite() {
    const auto url = fnd::Bundle::main().url("FieldManual", "json");
    ASSERT_TRUE(url) << "resources/FieldManual.json is missing";
    // Reading with the loader's own limit makes a book that has grown too large fail here, where
    // load() would pass it over.
    const auto bytes = fnd::readFile(*url, VantorManualBook::maxResourceBytes);
    ASSERT_TRUE(bytes) << "unreadable or larger than the loader reads";
    const auto decoded = VantorManualBook::decode(*bytes);
    ASSERT_TRUE(decoded) << "does not decode as a book";
    book_ = new VantorManualBook(decoded->numbered());
  }
  static void TearDownTestSuite() {
    delete book_;
    book_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(book_, nullptr); }

  static const VantorManualBook& book() { return *book_; }

  // The pointers lead into the shared book and stay valid until TearDownTestSuite deletes it.
  static std::vector<const VantorManualBook::Entry*> entries() {
    std::vector<const VantorManualBook::Entry*> out;
    for (const auto& g : book().groups)
      for (const auto& e : g.entries) out.push_back(&e);
    return out;
  }
  // Gives the first entry with the id, or null when there is none; ids are compared exactly,
  // letter case included.
  static const VantorManualBook::Entry* find(const std::string& id) {
    for (const auto* e : entries())
      if (e->id == id) return e;
    return nullptr;
  }
  // Every paragraph of the book with where it stands, for messages.
  static std::vector<std::pair<std::string, std::string>> paragraphs() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : book().thesis.body) out.emplace_back("thesis", p);
    for (const auto* e : entries())
      for (const auto& p : e->body) out.emplace_back(e->id, p);
    return out;
  }

 private:
  static inline VantorManualBook* book_ = nullptr;
};

TEST_F(ShippedBook, LoadsAsTheProcessBookWithNothingDropped) {
  const VantorManualBook loaded = VantorManualBook::load();
  // load() does not report failure but returns the fallback book, so the heading is what tells the
  // two apart.
  EXPECT_NE(loaded.thesis.heading, VantorManualBook::fallback().thesis.heading);
  std::size_t kept = 0;
  for (const auto& g : loaded.groups) kept += g.entries.size();
  // load() filters and the suite's book does not, so a lower count means the filter took an entry
  // out.
  EXPECT_EQ(kept, entries().size()) << "an entry is marked for phones";
  EXPECT_FALSE(book().groups.empty());
  EXPECT_TRUE(book().colophon);
}

TEST_F(ShippedBook, IdsAndNumeralsAreUniqueAndIdsAreHosts) {
  std::set<std::string> ids, numerals;
  for (const auto& g : book().groups) {
    // A set's insert gives false in second when the value was there already, which reveals the
    // duplicate.
    EXPECT_TRUE(numerals.insert(g.numeral).second) << "numeral " << g.numeral << " twice";
    EXPECT_FALSE(g.entries.empty()) << "group " << g.numeral;
  }
  for (const auto* e : entries()) {
    EXPECT_TRUE(ids.insert(e->id).second) << "id " << e->id << " twice";
    EXPECT_TRUE(VantorManualMarkup::bookURL(e->id)) << "id " << e->id << " cannot be linked to";
    // The host part of a URL ignores letter case, so an id with capitals might not come back from
    // a link as it was written.
    for (char c : e->id) EXPECT_FALSE(c >= 'A' && c <= 'Z') << "id " << e->id << " is not lower case";
  }
}

TEST_F(ShippedBook, EveryFiguredIdHasItsEntry) {
  for (const auto& id : figuredIds) EXPECT_TRUE(find(id)) << id;
}

TEST_F(ShippedBook, LinksLeadToEntriesAndTitlesHoldNone) {
  for (const auto& [where, paragraph] : paragraphs())
    for (const auto& run : VantorManualMarkup::runs(paragraph)) {
      if (run.kind == Kind::link) {
        EXPECT_TRUE(find(run.target)) << where << ": link to unknown entry " << run.target;
        EXPECT_TRUE(VantorManualMarkup::bookURL(run.target)) << where << ": " << run.target;
      }
    }
  // Titles go through the same markup reader as paragraphs, so other marks are allowed in them and
  // only links are refused.
  for (const auto* e : entries())
    for (const auto& run : VantorManualMarkup::runs(e->title)) EXPECT_NE(run.kind, Kind::link) << e->id;
}

TEST_F(ShippedBook, EveryMarkIsReadAsAMark) {
  // A mark that spans a line break, or is not closed, would show its braces, brackets or stars.
  auto breaks = [](const std::string& s) {
    // The last three breaks take several bytes in UTF-8, so each is searched for as a whole
    // string. As single bytes they would match inside other letters: U+0085 is C2 85, and "Å" is
    // C3 85.
    return s.find_first_of("\n\r\v\f") != std::string::npos || s.find("\u0085") != std::string::npos ||
           s.find("\u2028") != std::string::npos || s.find("\u2029") != std::string::npos;
  };
  for (const auto& [where, paragraph] : paragraphs()) {
    EXPECT_FALSE(breaks(paragraph)) << where << ": a line break inside a paragraph";
    for (const auto& run : VantorManualMarkup::runs(paragraph)) {
      // A mark the reader cannot pair stays in the plain text with its signs, so only text runs
      // need searching.
      if (run.kind != Kind::text) continue;
      for (const char* mark : {"{{", "}}", "[[", "]]", "**"}) {
        EXPECT_EQ(run.text.find(mark), std::string::npos) << where << ": stray " << mark << " in " << run.text;
      }
    }
  }
}

TEST_F(ShippedBook, EveryPedalHasItsEntryNamingItsKnobs) {
  for (PedalKind kind : allPedalKinds) {
    // The entry's id is the model code in lower case: the code OD-9 looks for od-9.
    std::string id(modelCode(kind));
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto* e = find(id);
    // The entry is dereferenced below, so the first pedal without one ends the test and later
    // pedals are not checked.
    ASSERT_TRUE(e) << "no entry " << id;
    std::string title = e->title;
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the book's title is converted, so it may be written in any letter case, while the code
    // and the name are compared as the rig gives them.
    EXPECT_EQ(title, std::string(modelCode(kind)) + " " + std::string(modelName(kind)));
    std::set<std::string> labels;
    for (const auto& p : e->body)
      for (const auto& run : VantorManualMarkup::runs(p))
        if (run.kind == Kind::label) labels.insert(run.text);
    // A knob counts only when a whole label run equals its name, letter case included; naming it
    // in plain text is not enough. Labels that belong to no knob are allowed.
    for (auto knob : knobLabels(kind)) EXPECT_TRUE(labels.count(std::string(knob))) << id << " leaves out " << knob;
  }
  std::set<std::string> ampLabels;
  for (const auto& p : find("panel")->body)
    for (const auto& run : VantorManualMarkup::runs(p))
      if (run.kind == Kind::label) ampLabels.insert(run.text);
  // The amp's knobs are listed by hand, unlike the pedals' above, so a new or renamed one has to
  // be changed here as well.
  for (const char* knob : {"VOLUME", "TREBLE", "BASS", "MASTER", "REVERB", "DWELL", "SPEED", "INTENSITY"})
    EXPECT_TRUE(ampLabels.count(knob)) << "the head's entry leaves out " << knob;
}

TEST_F(ShippedBook, TheSearchHintFindsSomething) {
  // The pages suggest these names when a search finds nothing; each must lead somewhere.
  for (const char* word : {"SPKR", "REVERB", "CHORDS"}) {
    // A new search for each word keeps one query's hits from counting for the next.
    ManualSearch search(book());
    search.setQuery(word);
    EXPECT_GT(search.hitCount(), 0u) << word;
  }
}

}  // namespace
}  // namespace k72

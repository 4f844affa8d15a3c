// The manual's book: strict decoding, numbering, the phone filter, plain text and the load with its
// candidates and fallback.
#include "src/manual/VantorManualBook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/HomeFixture.h"

namespace k72 {
namespace {

// A book whose one entry is spliced in, so each case changes one thing.
std::string bookWith(const std::string& entry, const std::string& extra = "") {
  // The entry text goes into the array verbatim, so it may hold several entries parted by commas.
  // The extra text lands inside the top object after "groups" and must bring its own leading
  // comma, as in ,"x":1.
  return R"({"thesis":{"heading":"H","body":["p"]},"groups":[{"numeral":"I","title":"T","entries":[)" + entry + "]}]" +
         extra + "}";
}

const std::string goodEntry = R"({"id":"a","title":"A","body":["x"]})";

struct DecodeCase {
  // Becomes the last part of the GoogleTest test name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  std::string json;
  bool readable;
};

class BookDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BookDecode, AcceptsOnlyTheBooksShape) {
  EXPECT_EQ(VantorManualBook::decode(GetParam().json).has_value(), GetParam().readable);
}

// A null optional counts as absent, while a wrong type in one refuses the whole book. The
// truncated case keeps 40 characters, which end just after the opening quote of "groups". In the
// ill-formed UTF-8 case the byte C3 announces a second byte, but the closing quote follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookDecode,
    ::testing::Values(
        DecodeCase{"minimal", bookWith(goodEntry), true},
        DecodeCase{"optionalsNull",
                   R"({"thesis":{"heading":"H","body":[],"line":null},"groups":[{"numeral":"I","title":"T","entries":[)"
                   R"({"id":"a","title":"A","body":[],"where":null}]}],"colophon":null})",
                   true},
        DecodeCase{"unknownKeysIgnored",
                   bookWith(R"({"id":"a","title":"A","body":[],"n":"9.9","extra":{}})", R"(,"x":1)"), true},
        DecodeCase{"entryWithoutBody", bookWith(R"({"id":"a","title":"A"})"), false},
        DecodeCase{"bodyHoldsANumber", bookWith(R"({"id":"a","title":"A","body":[1]})"), false},
        DecodeCase{"bodyIsAString", bookWith(R"({"id":"a","title":"A","body":"x"})"), false},
        DecodeCase{"idIsANumber", bookWith(R"({"id":7,"title":"A","body":[]})"), false},
        DecodeCase{"whereIsANumber", bookWith(R"({"id":"a","title":"A","body":[],"where":3})"), false},
        DecodeCase{"groupWithoutEntries",
                   R"({"thesis":{"heading":"H","body":[]},"groups":[{"numeral":"I","title":"T"}]})", false},
        DecodeCase{"noThesis", R"({"groups":[]})", false},
        DecodeCase{"colophonIsAnArray", bookWith(goodEntry, R"(,"colophon":["c"])"), false},
        DecodeCase{"keysAreCaseSensitive", R"({"Thesis":{"heading":"H","body":[]},"groups":[]})", false},
        DecodeCase{"notAnObject", "[]", false}, DecodeCase{"truncated", bookWith(goodEntry).substr(0, 40), false},
        DecodeCase{"notJson", "field manual", false},
        DecodeCase{"illFormedUtf8", bookWith(std::string(R"({"id":"a","title":")") + "\xC3" + R"(","body":[]})"),
                   false},
        DecodeCase{"empty", "", false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(BookDecode, ReadsEveryField) {
  const auto book = VantorManualBook::decode(
      R"({"thesis":{"heading":"Read me","body":["one","two"],"line":"last"},"colophon":"bye",)"
      R"("groups":[{"numeral":"II","title":"Amp","entries":)"
      R"([{"id":"volume","title":"Volume","body":["b"],"where":"Head"}]}]})");
  // The optional is dereferenced from here on, so a failed decode has to end the test.
  ASSERT_TRUE(book);
  EXPECT_EQ(book->thesis.heading, "Read me");
  EXPECT_EQ(book->thesis.body, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(book->thesis.line, "last");
  EXPECT_EQ(book->colophon, "bye");
  ASSERT_EQ(book->groups.size(), 1u);
  EXPECT_EQ(book->groups[0].numeral, "II");
  EXPECT_EQ(book->groups[0].title, "Amp");
  const auto& e = book->groups[0].entries.at(0);
  EXPECT_EQ(e.id, "volume");
  EXPECT_EQ(e.title, "Volume");
  // An optional without a value never equals a string, so this also proves that the field was set.
  EXPECT_EQ(e.where, "Head");
  EXPECT_EQ(e.n, "");  // numbers are not read from the file
}

// The title only repeats the id, and n stays empty until numbered() fills it.
VantorManualBook::Entry entry(std::string id, std::optional<std::string> where = std::nullopt) {
  VantorManualBook::Entry e;
  e.id = std::move(id);
  e.title = e.id;
  e.where = std::move(where);
  return e;
}

// Numbers a book and drops the phone entries, as the loader does.
std::vector<std::vector<std::string>> numbersAfterFilter(const VantorManualBook& book) {
  std::vector<std::vector<std::string>> out;
  // Numbering has to come before the filter. The other way round, entry c of the first group below
  // would move up into b's place and read 1.2 instead of 1.3.
  for (const auto& g : book.numbered().forThisPlatform().groups) {
    // Every group that is left gets a list, even an empty one, so a group the filter should have
    // removed would show up in the comparison.
    out.emplace_back();
    for (const auto& e : g.entries) out.back().push_back(e.id + "=" + e.n);
  }
  return out;
}

TEST(BookNumbering, PhoneEntriesLeaveGapsAndEmptyGroupsGo) {
  VantorManualBook book;
  // The cases pin the phone rule: "phone" at the start of the place, in any letter case and with
  // anything after it, drops the entry. "iPhone" only contains the word and stays, as do an empty
  // place and none at all.
  book.groups = {
      {"I", "First", {entry("a"), entry("b", "Phone only"), entry("c", "iPhone")}},
      {"II", "Empty", {}},
      {"III", "All phone", {entry("d", "phone"), entry("e", "PHONES")}},
      {"IV", "Last", {entry("f", ""), entry("g", "PHONE · top"), entry("h", "Head")}},
  };
  // Groups II and III go, one empty from the start and one emptied by the filter, yet both have
  // used up their numbers: the last group still counts as 4, and g leaves the gap at 4.2.
  EXPECT_EQ(numbersAfterFilter(book), (std::vector<std::vector<std::string>>{
                                          {"a=1.1", "c=1.3"},
                                          {"f=4.1", "h=4.3"},
                                      }));
  // The filter drops empty groups on a book that was never numbered too: two of the four are left.
  EXPECT_EQ(book.forThisPlatform().groups.size(), 2u);
}

TEST(BookPlainText, ShowsTheVisibleWordsOnly) {
  VantorManualBook::Entry e;
  // A link shows the words after its bar and not its target, the other marks lose only their
  // signs, and the two paragraphs are joined by one space.
  e.body = {"Turn {{dwell}} up, then see [[reverb|the reverb]] for **more**", "[[amp|The amp]]"};
  EXPECT_EQ(e.plainText(), "Turn dwell up, then see the reverb for more The amp");
  e.body = {};
  EXPECT_EQ(e.plainText(), "");
}

class BookLoad : public k72test::HomeFixture {
 protected:
  // Without a manual the folder is still made, so the bundle exists and only its resource is
  // missing. An empty string would instead write an empty file.
  fnd::Bundle bundle(const std::string& name, const std::optional<std::string>& manual) {
    const auto folder = home / name;
    std::filesystem::create_directories(folder);
    if (manual) write(folder / "FieldManual.json", *manual);
    return fnd::Bundle(folder);
  }
};

TEST_F(BookLoad, TriesEachCandidateAndFallsBack) {
  const std::string good =
      bookWith(R"({"id":"a","title":"A","body":[]},{"id":"p","title":"P","body":[],"where":"phone"})");
  const auto missing = bundle("missing", std::nullopt);
  // This is well-formed JSON, but the entry lacks its title and body, so it is the decoding that
  // refuses it.
  const auto damaged = bundle("damaged", bookWith(R"({"id":"a"})"));
  // Trailing spaces are legal in JSON, so the size is the only thing wrong here: the padding alone
  // reaches the limit and the book itself goes over it.
  const auto huge = bundle("huge", good + std::string(VantorManualBook::maxResourceBytes, ' '));
  const auto fine = bundle("fine", good);

  // The usable bundle stands last, so the load has to pass over all three bad ones without
  // stopping or throwing.
  const auto book = VantorManualBook::load({missing, damaged, huge, fine});
  ASSERT_EQ(book.groups.size(), 1u);
  ASSERT_EQ(book.groups[0].entries.size(), 1u);  // numbered, then the phone entry dropped
  EXPECT_EQ(book.groups[0].entries[0].n, "1.1");

  // An explicitly empty list ends in the same fallback as a list in which every candidate fails.
  for (const auto& candidates : {std::vector<fnd::Bundle>{}, std::vector<fnd::Bundle>{missing, damaged, huge}}) {
    const auto fallback = VantorManualBook::load(candidates);
    EXPECT_EQ(fallback.thesis.heading, "The book is missing");
    EXPECT_EQ(fallback.thesis.body, std::vector<std::string>{"This build was made without its field manual."});
    EXPECT_FALSE(fallback.thesis.line);
    EXPECT_TRUE(fallback.groups.empty());
    EXPECT_FALSE(fallback.colophon);
  }
}

TEST_F(BookLoad, AFolderNamedLikeTheResourceIsNotIt) {
  const auto folder = home / "odd";
  // Creates a directory under the resource's own name, so a check that the path merely exists
  // would accept it. The load must end in the fallback, not in an exception.
  std::filesystem::create_directories(folder / "FieldManual.json");
  EXPECT_EQ(VantorManualBook::load({fnd::Bundle(folder)}).thesis.heading, "The book is missing");
}

}  // namespace
}  // namespace k72

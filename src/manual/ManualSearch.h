// The field manual's search: the typed text and its trimming, which entries match, and which blocks
// the pages' column shows at rest, while hits show, and when nothing is found.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "src/manual/VantorManualBook.h"

namespace k72 {

class ManualSearch {
 public:
  // The scroll identity of the column's top block (the opening, or the no-hit block).
  static constexpr std::string_view topAnchor = "manual-top";

  enum class State { atRest, narrowed, emptyHanded };

  // One block of the column, in order. `group` and `entry` index the book for group headers and entry
  // rows; `scrollId` is the identity a scroll request names (empty for blocks that bear none).
  struct Block {
    enum class Kind { thesis, front, nothingFound, groupHeader, entry, colophon, versionLine };
    Kind kind = Kind::thesis;
    std::size_t group = 0;
    std::size_t entry = 0;
    std::string scrollId;

    bool operator==(const Block&) const = default;
  };

  // The book must outlive the search.
  explicit ManualSearch(const VantorManualBook& book) : book_(book) {}

  // The raw text as typed; the field shows it.
  const std::string& query() const { return query_; }
  // Sets the raw text. True when the trimmed text changed: the column then scrolls back to its top.
  bool setQuery(std::string query);
  bool clear() { return setQuery({}); }

  // The typed text without spaces and tabs at either end (line breaks stay).
  std::string trimmedQuery() const { return trimmed_; }
  static std::string trimmed(std::string_view text);
  // The text every shown entry marks: the trimmed text.
  std::string needle() const { return trimmedQuery(); }
  // The clear button shows while the raw text is not empty, even when it is only blanks.
  bool showsClearButton() const { return !query_.empty(); }

  // Whether the entry's title or the plain words of its body contain `text`, letter case ignored.
  // Nothing else of the entry or its group is searched.
  static bool matches(const VantorManualBook::Entry& entry, std::string_view text);

  // How many entries of the whole book match the trimmed text.
  std::size_t hitCount() const;
  State state() const;

  // The column's blocks for the current text.
  std::vector<Block> column() const;

  // The no-hit block's lines: "NOTHING IN THE BOOK SAYS “<TEXT>”" and
  // "Try a name off the faceplate: <Hint Capitalised>."
  std::string nothingFoundTitle() const;
  static std::string nothingFoundHint(std::string_view hint);

 private:
  const VantorManualBook& book_;
  std::string query_;
  std::string trimmed_;  // trimmed(query_), kept so that a long pasted text is decoded once
};

}  // namespace k72

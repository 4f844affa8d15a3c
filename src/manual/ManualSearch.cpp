// Trimming, matching, the hit count and the column's blocks of the manual's search.
#include "src/manual/ManualSearch.h"

#include <glib.h>

#include <algorithm>

#include "platform/foundation/Text.h"
#include "src/manual/VantorManualMarkup.h"

namespace k72 {

namespace {

// Spaces and tabs: the blanks of Unicode without the line breaks.
bool isBlank(char32_t c) { return c == U'\t' || g_unichar_type(static_cast<gunichar>(c)) == G_UNICODE_SPACE_SEPARATOR; }

bool anyMatch(const VantorManualBook::Group& group, std::string_view text) {
  return std::any_of(group.entries.begin(), group.entries.end(),
                     [&](const VantorManualBook::Entry& e) { return ManualSearch::matches(e, text); });
}

}  // namespace

std::string ManualSearch::trimmed(std::string_view text) {
  const std::u32string s = fnd::decodeUtf8(text);
  std::size_t begin = 0, end = s.size();
  while (begin < end && isBlank(s[begin])) ++begin;
  while (end > begin && isBlank(s[end - 1])) --end;
  return fnd::encodeUtf8(std::u32string_view(s).substr(begin, end - begin));
}

bool ManualSearch::setQuery(std::string query) {
  std::string now = trimmed(query);
  query_ = std::move(query);
  const bool changed = now != trimmed_;
  trimmed_ = std::move(now);
  return changed;
}

bool ManualSearch::matches(const VantorManualBook::Entry& entry, std::string_view text) {
  // The title first: the plain text is only made when the title does not match.
  return VantorManualMarkup::contains(entry.title, text) || VantorManualMarkup::contains(entry.plainText(), text);
}

std::size_t ManualSearch::hitCount() const {
  const std::string text = trimmedQuery();
  std::size_t count = 0;
  for (const auto& group : book_.groups)
    for (const auto& entry : group.entries)
      if (matches(entry, text)) ++count;
  return count;
}

ManualSearch::State ManualSearch::state() const {
  if (trimmedQuery().empty()) return State::atRest;
  return hitCount() > 0 ? State::narrowed : State::emptyHanded;
}

std::vector<ManualSearch::Block> ManualSearch::column() const {
  using Kind = Block::Kind;
  std::vector<Block> blocks;
  const std::string text = trimmedQuery();
  const State now = state();
  if (now == State::emptyHanded) {
    blocks.push_back({Kind::nothingFound, 0, 0, std::string(topAnchor)});
    return blocks;
  }
  if (now == State::atRest) {
    blocks.push_back({Kind::thesis, 0, 0, std::string(topAnchor)});
    blocks.push_back({Kind::front, 0, 0, {}});
  }
  for (std::size_t g = 0; g < book_.groups.size(); ++g) {
    const auto& group = book_.groups[g];
    if (now == State::narrowed && !anyMatch(group, text)) continue;
    blocks.push_back({Kind::groupHeader, g, 0, group.numeral});
    for (std::size_t e = 0; e < group.entries.size(); ++e)
      if (now == State::atRest || matches(group.entries[e], text))
        blocks.push_back({Kind::entry, g, e, group.entries[e].id});
  }
  if (now == State::atRest) {
    if (book_.colophon) blocks.push_back({Kind::colophon, 0, 0, {}});
    blocks.push_back({Kind::versionLine, 0, 0, {}});
  }
  return blocks;
}

std::string ManualSearch::nothingFoundTitle() const {
  // A pasted page of text is quoted by its start: the title stays a line or two long.
  constexpr std::size_t kQuoted = 60;
  std::string quoted = fnd::prefixCharacters(trimmedQuery(), kQuoted + 1);
  if (fnd::prefixCharacters(quoted, kQuoted).size() < quoted.size())
    quoted = fnd::prefixCharacters(quoted, kQuoted) + "…";
  return "NOTHING IN THE BOOK SAYS “" + fnd::uppercased(quoted) + "”";
}

std::string ManualSearch::nothingFoundHint(std::string_view hint) {
  // Each word's first letter in title case, its other letters in lower case.
  std::string words;
  bool inWord = false;
  for (char32_t c : fnd::decodeUtf8(hint)) {
    const auto u = static_cast<gunichar>(c);
    const bool wordChar = g_unichar_isalnum(u) || g_unichar_ismark(u);
    const gunichar shown = wordChar ? (inWord ? g_unichar_tolower(u) : g_unichar_totitle(u)) : u;
    inWord = wordChar;
    words += fnd::encodeUtf8(std::u32string(1, static_cast<char32_t>(shown)));
  }
  return "Try a name off the faceplate: " + words + ".";
}

}  // namespace k72

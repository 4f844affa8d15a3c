// The inline markup scanned over code points, and the case-blind search that marks a needle.
#include "src/manual/VantorManualMarkup.h"

#include <glib.h>

#include <algorithm>

#include "platform/foundation/Text.h"

namespace k72 {

namespace {

// The characters that end a line: the ones a label, a strong text or a link's shown words may not hold.
bool isLineBreak(char32_t c) {
  return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// For each position i, the first position k >= i that satisfies `at`, or `none`. Computed backwards
// once, so every attempt to close a mark is answered without scanning again.
constexpr std::size_t none = static_cast<std::size_t>(-1);

template <typename At>
std::vector<std::size_t> nextWhere(std::size_t n, At at) {
  std::vector<std::size_t> next(n + 1, none);
  for (std::size_t i = n; i-- > 0;) next[i] = at(i) ? i : next[i + 1];
  return next;
}

struct Scanner {
  const std::u32string& s;
  std::size_t n;
  std::vector<std::size_t> nextBreak, nextBraces, nextBrackets, nextStars, nextBarOrBracket;

  explicit Scanner(const std::u32string& text) : s(text), n(text.size()) {
    auto pair = [this](char32_t c) {
      return [this, c](std::size_t i) { return i + 1 < n && s[i] == c && s[i + 1] == c; };
    };
    nextBreak = nextWhere(n, [this](std::size_t i) { return isLineBreak(s[i]); });
    nextBraces = nextWhere(n, pair(U'}'));
    nextBrackets = nextWhere(n, pair(U']'));
    nextStars = nextWhere(n, pair(U'*'));
    nextBarOrBracket = nextWhere(n, [this](std::size_t i) { return s[i] == U'|' || s[i] == U']'; });
  }

  bool opensWith(std::size_t i, char32_t c) const { return i + 1 < n && s[i] == c && s[i + 1] == c; }

  // The shortest run of one or more characters without a line break from `p` that is followed by the
  // closing pair found by `close`: the position of that pair, or none.
  std::size_t lazyClose(std::size_t p, const std::vector<std::size_t>& close) const {
    if (p >= n || isLineBreak(s[p])) return none;
    const std::size_t k = close[p + 1];
    if (k == none) return none;
    const std::size_t brk = nextBreak[p];
    return (brk == none || brk > k) ? k : none;
  }

  std::u32string slice(std::size_t from, std::size_t to) const { return s.substr(from, to - from); }
};

std::string utf8(const std::u32string& text) { return fnd::encodeUtf8(text); }

// One letter-case form for comparing: upper then lower, so final sigma and sigma meet.
gunichar fold(char32_t c) { return g_unichar_tolower(g_unichar_toupper(static_cast<gunichar>(c))); }

// The folded code points of UTF-8 text with the byte offset of each (and of the end); an invalid byte
// counts as one replacement character.
struct Folded {
  std::vector<gunichar> chars;
  std::vector<std::size_t> offsets;
};

// False when `needle` has more characters than `hay` holds, known without folding it: every character
// takes at most four bytes, so a needle (pasted text, say) far longer than the text is turned away at once.
bool mayFit(const Folded& hay, std::string_view needle) { return needle.size() / 4 <= hay.chars.size(); }

Folded folded(std::string_view text) {
  Folded f;
  std::size_t i = 0;
  while (i < text.size()) {
    const gunichar c = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
    f.offsets.push_back(i);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      f.chars.push_back(0xFFFD);
      i += 1;
    } else {
      f.chars.push_back(fold(c));
      i += static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(text[i])]);
    }
  }
  f.offsets.push_back(text.size());
  return f;
}

}  // namespace

std::vector<VantorManualMarkup::Run> VantorManualMarkup::runs(std::string_view paragraph) {
  const std::u32string text = fnd::decodeUtf8(paragraph);
  const Scanner sc(text);
  std::vector<Run> out;
  std::size_t cursor = 0;
  auto flushText = [&](std::size_t upTo) {
    if (cursor < upTo) out.push_back({Run::Kind::text, utf8(sc.slice(cursor, upTo)), {}});
  };
  std::size_t i = 0;
  while (i < sc.n) {
    // Label: "{{", the shortest line of one or more characters, "}}".
    if (sc.opensWith(i, U'{')) {
      const std::size_t k = sc.lazyClose(i + 2, sc.nextBraces);
      if (k != none) {
        flushText(i);
        out.push_back({Run::Kind::label, utf8(sc.slice(i + 2, k)), {}});
        cursor = i = k + 2;
        continue;
      }
    }
    // Link: "[[", a target without "|" or "]", "|", the shortest line of shown words, "]]".
    if (sc.opensWith(i, U'[')) {
      const std::size_t bar = sc.nextBarOrBracket[i + 2];
      if (bar != none && bar > i + 2 && sc.s[bar] == U'|') {
        const std::size_t k = sc.lazyClose(bar + 1, sc.nextBrackets);
        if (k != none) {
          flushText(i);
          out.push_back({Run::Kind::link, utf8(sc.slice(bar + 1, k)), utf8(sc.slice(i + 2, bar))});
          cursor = i = k + 2;
          continue;
        }
      }
    }
    // Strong: "**", the shortest line of one or more characters, "**".
    if (sc.opensWith(i, U'*')) {
      const std::size_t k = sc.lazyClose(i + 2, sc.nextStars);
      if (k != none) {
        flushText(i);
        out.push_back({Run::Kind::strong, utf8(sc.slice(i + 2, k)), {}});
        cursor = i = k + 2;
        continue;
      }
    }
    ++i;
  }
  flushText(sc.n);
  return out;
}

bool VantorManualMarkup::isValidHost(std::string_view id) {
  if (id.empty()) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
  });
}

std::optional<std::string> VantorManualMarkup::bookURL(std::string_view target) {
  if (target.find(':') != std::string_view::npos || !isValidHost(target)) return std::nullopt;
  return std::string(linkScheme) + "://" + std::string(target);
}

std::vector<VantorManualMarkup::Range> VantorManualMarkup::find(std::string_view text, std::string_view needle) {
  std::vector<Range> found;
  if (needle.empty()) return found;
  const Folded hay = folded(text);
  if (!mayFit(hay, needle)) return found;
  const Folded pin = folded(needle);
  const std::size_t n = hay.chars.size(), m = pin.chars.size();
  std::size_t i = 0;
  while (i + m <= n) {
    if (std::equal(pin.chars.begin(), pin.chars.end(), hay.chars.begin() + static_cast<std::ptrdiff_t>(i))) {
      found.push_back({hay.offsets[i], hay.offsets[i + m] - hay.offsets[i]});
      i += m;
    } else {
      ++i;
    }
  }
  return found;
}

bool VantorManualMarkup::contains(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  const Folded hay = folded(text);
  if (!mayFit(hay, needle)) return false;
  const Folded pin = folded(needle);
  return std::search(hay.chars.begin(), hay.chars.end(), pin.chars.begin(), pin.chars.end()) != hay.chars.end();
}

VantorManualMarkup::Styled VantorManualMarkup::attributed(std::string_view paragraph, std::string_view needle) {
  Styled styled;
  std::string joined;
  for (Run& run : runs(paragraph)) {
    Piece piece{run.kind, std::move(run.text), std::nullopt};
    if (run.kind == Run::Kind::label) piece.text = fnd::uppercased(piece.text);
    if (run.kind == Run::Kind::link) piece.url = bookURL(run.target);
    joined += piece.text;
    styled.pieces.push_back(std::move(piece));
  }
  styled.marks = find(joined, needle);
  return styled;
}

}  // namespace k72

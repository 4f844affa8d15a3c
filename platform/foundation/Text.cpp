// UTF-8 handling on the C library's Unicode tables (the C.UTF-8 locale).
#include "platform/foundation/Text.h"

#include <glib.h>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

namespace fnd {

namespace {

// Turns UTF-8 bytes into scalar values and back, so that upper-casing, trimming, cutting and
// ordering work on whole scalars instead of bytes. Those operations go through decodeUtf8, and all
// but the ordering finish in encodeUtf8, so malformed input comes out as U+FFFD rather than as an
// error. ASCII lower-casing alone stays on the bytes. Upper-casing and the search for character
// boundaries share one locale object, which may be null, and each has a fallback for that.
constexpr char32_t kReplacement = 0xFFFD;

// Created once, on first use, and never freed. The second spelling is tried only when the first is
// unknown to the system; the result is null if both fail, so callers test it.
locale_t utf8Locale() {
  static locale_t loc = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l ? l : ::newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
  }();
  return loc;
}

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// A scalar that belongs to the character before it.
bool extendsCharacter(char32_t c) {
  if (c == 0x200D) return true;                 // zero-width joiner
  if (c >= 0xFE00 && c <= 0xFE0F) return true;  // variation selectors
  if (c >= 0xE0100 && c <= 0xE01EF) return true;
  if (c >= 0x1F3FB && c <= 0x1F3FF) return true;  // skin-tone modifiers
  if (c >= 0xE0020 && c <= 0xE007F) return true;  // tag characters of flag sequences
  if (c == 0xFF9E || c == 0xFF9F) return true;    // half-width katakana sound marks
  // The ranges above need no locale, so they hold even when none could be loaded. This early exit
  // also spares plain Latin text the locale switch below.
  if (c < 0x300) return false;
  locale_t loc = utf8Locale();
  // Without a locale only the basic combining block, U+0300 to U+036F, is recognised.
  if (!loc) return c <= 0x36F;
  // wcwidth has no variant that takes a locale, so the calling thread's locale is switched for the
  // call and put back before returning; other threads are unaffected.
  locale_t old = ::uselocale(loc);
  // Combining marks (and enclosing ones) have no width of their own.
  const bool zeroWidth = ::wcwidth(static_cast<wchar_t>(c)) == 0 && ::iswprint_l(static_cast<wint_t>(c), loc);
  ::uselocale(old);
  return zeroWidth;
}

}  // namespace

// The lead byte gives the length and the top bits, and each continuation byte adds six more: C3 A9
// starts as 3, then (3 << 6) | 0x29 = 0xE9, "é". Lead bytes 80 to C1 and F5 to FF match no branch,
// leaving len at 0, which marks them invalid.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t c = 0;
    if (b < 0x80) {
      len = 1;
      c = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      c = b & 0x07;
    }
    bool ok = len > 0 && i + std::size_t(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + std::size_t(k)]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (ok) {
      // Overlong forms, surrogates and values past U+10FFFF are invalid.
      if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        ok = false;
    }
    if (!ok) {
      out += kReplacement;
      // Only one byte is skipped, so decoding resumes at the very next one and a valid character
      // after a broken sequence survives. A lone E2 82 at the end gives two U+FFFD.
      ++i;
    } else {
      out += c;
      i += std::size_t(len);
    }
  }
  return out;
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Replaced before the length is chosen, so a surrogate or too large value is written as the
    // three bytes of U+FFFD and the output is valid UTF-8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string uppercased(std::string_view text) {
  const std::u32string in = decodeUtf8(text);
  std::u32string out;
  out.reserve(in.size());
  locale_t loc = utf8Locale();
  for (char32_t c : in) {
    // towupper_l maps one scalar to one scalar, so the two-letter result needs its own case.
    if (c == U'ß') {
      out += U"SS";
    } else if (c < 0x80) {
      out += (c >= 'a' && c <= 'z') ? c - 32 : c;
    } else if (loc) {
      out += static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), loc));
    } else {
      out += c;
    }
  }
  return encodeUtf8(out);
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
  const std::u32string in = decodeUtf8(text);
  std::size_t characters = 0;
  std::size_t end = 0;
  bool afterJoiner = false;
  bool openFlag = false;  // a first regional indicator waiting for its pair
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    // A joiner ties the next scalar on as well, whatever it is. The i > 0 test makes a mark at the
    // very start count as a character of its own.
    const bool joins = i > 0 && (afterJoiner || extendsCharacter(c) || (openFlag && isRegionalIndicator(c)));
    if (!joins) {
      // Tested only where a new character would begin, so marks after the last wanted one are
      // still taken: for "e", U+0301, "x" and count 1, the loop stops at "x" with end at 2.
      if (characters == count) break;
      ++characters;
      openFlag = isRegionalIndicator(c);
    } else if (isRegionalIndicator(c)) {
      // The pair is complete, so a third indicator starts a new flag: four in a row are two
      // characters.
      openFlag = false;
    }
    afterJoiner = c == 0x200D;
    end = i + 1;
  }
  return encodeUtf8(std::u32string_view(in).substr(0, end));
}

namespace {
bool isBlank(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}
}  // namespace

std::string trimBlanks(std::string_view text) {
  const std::u32string s = decodeUtf8(text);
  std::size_t begin = 0, end = s.size();
  while (begin < end && isBlank(s[begin])) ++begin;
  while (end > begin && isBlank(s[end - 1])) --end;
  return encodeUtf8(std::u32string_view(s).substr(begin, end - begin));
}

namespace {
// Canonical composition (NFC), so "é" written as one scalar or as "e" + accent sorts the same.
// Text that is not valid UTF-8 is compared as it stands.
std::u32string canonicalScalars(std::string_view s) {
  gchar* n = g_utf8_normalize(s.data(), static_cast<gssize>(s.size()), G_NORMALIZE_NFC);
  if (!n) return decodeUtf8(s);
  std::u32string out = decodeUtf8(n);
  g_free(n);
  return out;
}
}  // namespace

// Strings that differ only in composition are equivalent here, neither being less. Both arguments
// are normalized anew on each call.
bool scalarLess(std::string_view a, std::string_view b) { return canonicalScalars(a) < canonicalScalars(b); }

}  // namespace fnd

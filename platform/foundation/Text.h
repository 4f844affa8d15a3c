// Unicode text helpers for names shown and sorted: UTF-8 decoding, upper-casing (and ASCII lower-casing), trimming
// blanks, cutting to a number of characters on character boundaries, and ordering by scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fnd {

// The scalar values of UTF-8 text; each invalid byte becomes U+FFFD.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

// Upper-cases every letter (the system's case mapping; "ß" becomes "SS").
std::string uppercased(std::string_view text);
// Lower-cases the ASCII letters A-Z and keeps every other byte (file extensions, schemes, names compared
// without regard to case); no locale is consulted.
std::string asciiLowercased(std::string_view text);

// The text without the blanks at either end: the tab and the Unicode space separators (U+0020, U+00A0,
// U+1680, U+2000...U+200A, U+202F, U+205F, U+3000). Line breaks are kept. The result is UTF-8, each
// invalid byte of the text becoming U+FFFD.
std::string trimBlanks(std::string_view text);

// The first `count` characters, a character being a scalar together with the combining marks,
// joiners, variation selectors and skin-tone modifiers that follow it (and a pair of regional
// indicators being one flag), so a cut never splits an accent from its letter.
std::string prefixCharacters(std::string_view text, std::size_t count);

// Orders by Unicode scalar values after canonical composition (NFC): upper-case letters
// before lower-case, digits compared one by one ("10" before "9"), no locale rules.
bool scalarLess(std::string_view a, std::string_view b);

}  // namespace fnd

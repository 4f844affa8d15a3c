// Four-character codes as text.
#include "platform/au/ComponentDescription.h"

namespace au {

// Reads the bytes from high to low and shows unprintable ones as '?': 0x61756678 gives "aufx".
std::string fourCCString(FourCharCode code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const char c = char((code >> (24 - 8 * i)) & 0xFF);
    text[std::size_t(i)] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

}  // namespace au

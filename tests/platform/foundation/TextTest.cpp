// Name ordering: scalar order after canonical composition, no locale rules.
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextOrder, ScalarOrderAfterCanonicalComposition) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"A.aif", "b.wav", true},  // upper case before lower case
      {"b.wav", "B.wav", false},
      {"10.wav", "9.wav", true},  // digits one by one
      {"\xC3\xA9"
       "a",
       "e\xCC\x81"
       "x",
       true},  // precomposed é sorts as e + accent
      {"e\xCC\x81"
       "x",
       "\xC3\xA9"
       "a",
       false},
      {"\xC3\xA9", "e\xCC\x81", false},  // the same name written two ways
      {"\xFF", "a", false},              // invalid UTF-8 still orders without crashing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fnd::scalarLess(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

}  // namespace

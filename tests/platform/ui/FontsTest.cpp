// Fonts: monospaced text keeps its monospaced face with the product's fonts.conf and also where that file
// cannot be read (a bundle copied without it), when the machine's own configuration takes over.
#include "platform/ui/TextMeasurer.h"

#include <gtest/gtest.h>

#include <string>

namespace ui {
namespace {

TEST(Fonts, MonospacedTextHasEqualAdvancesWithOrWithoutTheProductsConfiguration) {
  for (const std::string& conf : {std::string(), std::string("/nonexistent/k72/fonts.conf")}) {
    SCOPED_TRACE(conf.empty() ? "product's fonts.conf" : "machine's configuration");
    PangoTextMeasurer text(conf);
    TextStyle mono;
    mono.font = Font::monospaced(12);
    double narrow = text.layout("iiiiiiii", mono).size.width;
    double wide = text.layout("MMMMMMMM", mono).size.width;
    EXPECT_NEAR(narrow, wide, 0.01);
    TextStyle sans;
    sans.font = Font::system(12);
    EXPECT_LT(text.layout("iiiiiiii", sans).size.width, text.layout("MMMMMMMM", sans).size.width);
  }
}

}  // namespace
}  // namespace ui

// Text layout with the project's fonts: advances, tracking, baselines, wrapping, shrinking and truncation.
#include "platform/ui/TextMeasurer.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace ui;

class TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { measurer_ = new PangoTextMeasurer(); }
  static void TearDownTestSuite() {
    delete measurer_;
    measurer_ = nullptr;
  }
  static TextStyle mono(double size, double tracking = 0, FontWeight w = FontWeight::regular) {
    TextStyle s;
    s.font = Font::monospaced(size, w);
    s.tracking = tracking;
    return s;
  }
  static PangoTextMeasurer* measurer_;
  const PangoTextMeasurer& m() const { return *measurer_; }
};

PangoTextMeasurer* TextTest::measurer_ = nullptr;

// JetBrains Mono advances 0.6 em for every character at every weight; tracking follows each character,
// the last one included.
TEST_F(TextTest, MonospacedWidthsWithTracking) {
  struct Case {
    const char* text;
    double size, tracking;
    FontWeight weight;
    double width;
  };
  for (const Case& c :
       {Case{"A", 10, 0, FontWeight::regular, 6}, Case{"ABC", 10, 0, FontWeight::bold, 18},
        Case{"A", 10, 2, FontWeight::medium, 8}, Case{"SIGNAL", 6.5, 2.5, FontWeight::semibold, 6 * 6.4},
        Case{"K-72 · 1", 11, 1.5, FontWeight::semibold, 8 * 8.1}}) {
    TextLayout l = m().layout(c.text, mono(c.size, c.tracking, c.weight));
    EXPECT_NEAR(l.size.width, c.width, 0.01) << c.text;  // advances are kept in 1/1024 units
    EXPECT_EQ(l.lineCount, 1);
    EXPECT_FALSE(l.truncated);
  }
}

TEST_F(TextTest, UsesTheProjectFontsAndACjkFaceForKatakana) {
  // Full-width katakana is 1 em each in the CJK face; a missing glyph box would not be.
  TextStyle plain;
  plain.font = Font::system(7.5);
  EXPECT_NEAR(m().layout("クォーツ", plain).size.width, 4 * 7.5, 0.3);
  // The standard design is proportional, unlike the monospaced one.
  EXPECT_LT(m().layout("iiii", plain).size.width, m().layout("MMMM", plain).size.width);
  // Semibold and bold are heavier faces of the standard design, so wider.
  TextStyle bold = plain;
  bold.font.weight = FontWeight::bold;
  EXPECT_GT(m().layout("MMMM", bold).size.width, m().layout("MMMM", plain).size.width);
}

TEST_F(TextTest, BaselinesAndLineHeights) {
  TextLayout one = m().layout("AB", mono(10));
  EXPECT_GT(one.firstBaseline, 7);
  EXPECT_LT(one.firstBaseline, one.size.height);
  EXPECT_EQ(one.firstBaseline, one.lastBaseline);
  TextLayout three = m().layout("A\nB\nC", mono(10));
  EXPECT_EQ(three.lineCount, 3);
  EXPECT_NEAR(three.size.height, 3 * one.size.height, 1e-3);
  EXPECT_NEAR(three.lastBaseline - three.firstBaseline, 2 * one.size.height, 1e-3);
  EXPECT_NEAR(three.firstBaseline, one.firstBaseline, 1e-6);
  // Sizes scale with the font: 1 point is 1 unit.
  TextLayout big = m().layout("AB", mono(20));
  EXPECT_NEAR(big.size.height, 2 * one.size.height, 0.01);
}

TEST_F(TextTest, WrapsWithinTheWidthAndHonoursTheLineLimit) {
  TextStyle s = mono(10);
  TextLayout wrapped = m().layout("ONE TWO THREE FOUR", s, 50);  // 8 characters per line
  EXPECT_GE(wrapped.lineCount, 3);
  EXPECT_LE(wrapped.size.width, 50);
  EXPECT_FALSE(wrapped.truncated);
  s.lineLimit = 2;
  TextLayout limited = m().layout("ONE TWO THREE FOUR", s, 50);
  EXPECT_EQ(limited.lineCount, 2);
  EXPECT_TRUE(limited.truncated);
  // A height for one and a half lines keeps one line.
  TextStyle free = mono(10);
  TextLayout low = m().layout("ONE TWO THREE FOUR", free, 50, wrapped.size.height / wrapped.lineCount * 1.5);
  EXPECT_EQ(low.lineCount, 1);
  EXPECT_TRUE(low.truncated);
  // Line breaks of the text count against the limit as much as wrapping does.
  TextStyle two = mono(10);
  two.lineLimit = 2;
  TextLayout paragraphs = m().layout("AAA\nBBB\nCCC", two);
  EXPECT_EQ(paragraphs.lineCount, 2);
  EXPECT_TRUE(paragraphs.truncated);
  EXPECT_NEAR(paragraphs.size.height, 2 * m().layout("A", two).size.height, 1e-3);
  two.lineLimit = 1;
  EXPECT_EQ(m().layout("AAA\nBBB", two).lineCount, 1);
}

// A word too long for its line breaks between characters with no hyphen added: a hyphen would take a
// character's room on every broken line, and so need more lines.
TEST_F(TextTest, BreaksInsideAWordWithoutAHyphen) {
  struct Case {
    const char* text;
    int perLine, lines;
  };
  for (const Case& c : {Case{"COMPRESSOR", 5, 2}, Case{"OVERDRIVE", 3, 3}, Case{"CP-1 COMPRESSOR", 5, 3}}) {
    TextLayout l = m().layout(c.text, mono(10), c.perLine * 6 + 0.5);
    EXPECT_EQ(l.lineCount, c.lines) << c.text;
    EXPECT_NEAR(l.size.width, c.perLine * 6, 0.01) << c.text;
    EXPECT_FALSE(l.truncated) << c.text;
  }
}

TEST_F(TextTest, ShrinksToTheMinimumScaleThenTruncates) {
  TextStyle s = mono(10, 1);
  s.lineLimit = 1;
  s.minimumScaleFactor = 0.6;
  // "TWELVE CHARS" is 12 × 7 = 84 wide at full size.
  struct Case {
    double width;
    double scaleLow, scaleHigh;
    bool truncated;
  };
  for (const Case& c : {Case{100, 1, 1, false}, Case{84, 1, 1, false}, Case{63, 0.74, 0.75, false},
                        Case{50.4, 0.599, 0.601, false}, Case{40, 0.6, 0.6, true}}) {
    TextLayout l = m().layout("TWELVE CHARS", s, c.width);
    EXPECT_GE(l.scale, c.scaleLow) << c.width;
    EXPECT_LE(l.scale, c.scaleHigh) << c.width;
    EXPECT_EQ(l.truncated, c.truncated) << c.width;
    EXPECT_LE(l.size.width, c.width + 1e-3) << c.width;
    EXPECT_EQ(l.lineCount, 1);
    EXPECT_NEAR(l.font().size, 10 * l.scale, 1e-9);
  }
  // Without a minimum scale the text truncates at once.
  s.minimumScaleFactor = 1;
  TextLayout cut = m().layout("TWELVE CHARS", s, 63);
  EXPECT_EQ(cut.scale, 1);
  EXPECT_TRUE(cut.truncated);
}

// The ink a layout leaves when drawn at `scale` on a surface with room around it: the lowest and rightmost
// inked pixel, in points from the layout's origin.
struct Ink {
  double bottom = 0, right = 0;
};
Ink inkAt(const PangoTextMeasurer& m, const TextLayout& layout, double scale) {
  const int w = int(std::ceil((layout.size.width + 20) * scale));
  const int h = int(std::ceil((layout.size.height * 3 + 10) * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  m.draw(cr, layout, {0, 0});
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  Ink ink;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (data[y * stride + x] > 64) {
        ink.bottom = std::max(ink.bottom, (y + 1) / scale);
        ink.right = std::max(ink.right, (x + 1) / scale);
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ink;
}

// A one-line text drawn on a scaled surface keeps the line it was measured with: squeezed to any width, it
// never breaks onto a second line below its box nor runs past the width it was measured to.
TEST_F(TextTest, OneLineTextStaysOnOneLineWhenDrawnScaled) {
  struct Case {
    const char* text;
    TextStyle style;
  };
  TextStyle title = mono(10, 2.5, FontWeight::semibold);
  title.lineLimit = 1;
  TextStyle hint = mono(8, 1, FontWeight::medium);
  hint.lineLimit = 1;
  hint.minimumScaleFactor = 0.6;
  for (const Case& c : {Case{"G-6 \u00B7 GUITAR", title}, Case{"TAP \u00B7 SLIDE \u00B7 BEND", hint}}) {
    const double ideal = m().layout(c.text, c.style).size.width;
    for (double scale : {2.0, 3.0}) {
      for (double width = ideal; width > 8; width -= 0.37) {
        const TextLayout l = m().layout(c.text, c.style, width);
        ASSERT_EQ(l.lineCount, 1);
        const Ink ink = inkAt(m(), l, scale);
        EXPECT_LE(ink.bottom, l.size.height + 0.5) << c.text << " at " << width << " drawn at " << scale << "x";
        EXPECT_LE(ink.right, l.size.width + 1) << c.text << " at " << width << " drawn at " << scale << "x";
      }
    }
  }
}

TEST_F(TextTest, DegenerateInputsGiveEmptyOrSaneLayouts) {
  EXPECT_EQ(m().layout("", mono(10)).size, (Size{0, 0}));
  EXPECT_EQ(m().layout("A", mono(0)).size, (Size{0, 0}));
  EXPECT_EQ(m().layout("A", mono(NAN)).size, (Size{0, 0}));
  TextLayout nanWidth = m().layout("AB", mono(10), NAN, NAN);
  EXPECT_NEAR(nanWidth.size.width, 12, 1e-3);
  TextStyle one = mono(10);
  one.lineLimit = 1;
  TextLayout zero = m().layout("AB", one, 0);
  EXPECT_TRUE(zero.truncated);
  EXPECT_TRUE(std::isfinite(zero.size.width));
}

TEST_F(TextTest, CentredLinesShareTheWidestLineAsTheirBox) {
  TextStyle s;
  s.font = Font::system(12);
  s.alignment = TextAlignment::center;
  TextLayout l = m().layout("short\na much longer line", s, 300);
  TextStyle single = s;
  EXPECT_NEAR(l.size.width, m().layout("a much longer line", single).size.width, 1e-3);
}

}  // namespace

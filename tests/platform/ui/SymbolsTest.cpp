// Symbol glyphs: every name the screens use exists, draws inside its frame, and thickens with the weight.
#include "platform/ui/Symbols.h"

#include "platform/ui/CairoPainter.h"
#include "platform/ui/RecordingPainter.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;

// The first test checks each name here and also compares the count with Symbols::names(). A symbol
// added to the library has to be added here too, or that test fails.
const char* const kScreenSymbols[] = {"books.vertical.fill",
                                      "chevron.down",
                                      "chevron.left",
                                      "chevron.right",
                                      "circle.fill",
                                      "forward.end.fill",
                                      "icloud.and.arrow.up",
                                      "largecircle.fill.circle",
                                      "magnifyingglass",
                                      "minus.magnifyingglass",
                                      "pause.fill",
                                      "play.fill",
                                      "plus",
                                      "plus.magnifyingglass",
                                      "record.circle",
                                      "recordingtape",
                                      "repeat",
                                      "shippingbox.fill",
                                      "slider.horizontal.3",
                                      "square.and.arrow.down",
                                      "square.and.arrow.up",
                                      "stop.fill",
                                      "trash",
                                      "tray.and.arrow.down.fill",
                                      "xmark"};

// Counts of visibly painted pixels, split by whether they fall in a given frame.
struct Ink {
  int inside = 0;
  int outside = 0;
};

// Tests each pixel's centre against the frame grown by one on every side, so that soft edges do
// not count as spill. For a frame starting at 10, pixel 9 (centre 9.5) is inside and pixel 8 is
// outside. This needs an image rendered at scale 1, where pixels and frame units match.
Ink inkOf(const Image& img, const Rect& frame) {
  Ink ink;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      double a = img.pixel(x, y).opacity;
      // Nearly transparent pixels are skipped, so faint smoothing at the edges counts neither way.
      if (a < 0.1) continue;
      (frame.insetBy(-1, -1).contains({x + 0.5, y + 0.5}) ? ink.inside : ink.outside)++;
    }
  }
  return ink;
}

class SymbolsTest : public ::testing::Test {
 protected:
  // One measurer serves the whole suite. It must exist before draw() runs, which dereferences the
  // pointer unchecked.
  static void SetUpTestSuite() { text_ = new PangoTextMeasurer(); }
  static void TearDownTestSuite() {
    delete text_;
    text_ = nullptr;
  }
  static Image draw(std::string_view name, const Rect& frame, FontWeight weight) {
    // Scale 1 keeps pixel positions equal to frame coordinates, as inkOf() needs.
    return CairoPainter::render({60, 60}, 1, *text_,
                                [&](Painter& p) { p.drawSymbol(name, frame, Color::white(), weight); });
  }
  static PangoTextMeasurer* text_;
};

// A static data member that is not inline needs this definition outside the class.
PangoTextMeasurer* SymbolsTest::text_ = nullptr;

TEST_F(SymbolsTest, EveryScreenSymbolDrawsWithinItsFrame) {
  Rect frame{10, 10, 34, 34};
  for (const char* name : kScreenSymbols) {
    // Unknown names draw a placeholder, so ink alone would not prove that the symbol exists.
    ASSERT_TRUE(Symbols::has(name)) << name;
    Ink ink = inkOf(draw(name, frame, FontWeight::semibold), frame);
    EXPECT_GT(ink.inside, 40) << name;
    EXPECT_EQ(ink.outside, 0) << name;
  }
  // The list has 25 names, so the library must hold exactly 26.
  EXPECT_EQ(Symbols::names().size(), std::size(kScreenSymbols) + 1);  // and chevron.up
}

TEST_F(SymbolsTest, HeavierWeightsDrawThickerStrokes) {
  Rect frame{10, 10, 40, 40};
  // Symbol and frame are the same in both drawings, so a difference in ink comes from the weight
  // alone.
  int light = inkOf(draw("xmark", frame, FontWeight::light), frame).inside;
  int bold = inkOf(draw("xmark", frame, FontWeight::bold), frame).inside;
  EXPECT_GT(bold, light * 1.4);
}

TEST_F(SymbolsTest, GlyphsKeepTheirProportionsInAnyFrame) {
  // A chevron is narrower than it is tall: in a wide frame it stays centred and narrow.
  Size s = Symbols::size("chevron.right", 12);
  // The height is the one asked for, and the width follows from the glyph's proportions.
  EXPECT_EQ(s.height, 12);
  EXPECT_LT(s.width, 8);
  EXPECT_EQ(Symbols::size("plus", 12), (Size{12, 12}));
  Rect wide{0, 20, 60, 20};
  Image img = draw("chevron.right", wide, FontWeight::bold);
  // With the margin in inkOf() this covers pixels 0 to 24. The frame's centre is at x 30, so a
  // chevron stretched to the full width would leave ink here.
  Ink leftHalf = inkOf(img, {0, 20, 24, 20});
  EXPECT_EQ(leftHalf.inside, 0);
}

TEST_F(SymbolsTest, UnknownNamesDrawAVisiblePlaceholder) {
  EXPECT_FALSE(Symbols::has("no.such.symbol"));
  Rect frame{10, 10, 30, 30};
  EXPECT_GT(inkOf(draw("no.such.symbol", frame, FontWeight::regular), frame).inside, 20);
}

TEST_F(SymbolsTest, DrawsThroughThePainterInTheFramesSpace) {
  // Recording the calls lets the test check exact coordinates, which pixels would blur.
  RecordingPainter rec;
  Symbols::draw(rec, "plus", {0, 0, 24, 24}, Color::white(), FontWeight::regular);
  auto strokes = rec.ofKind(RecordingPainter::Kind::stroke);
  ASSERT_EQ(strokes.size(), 2u);
  // The upright bar runs from y 4 to 20 at x 12. Its width is zero because the frame bounds the
  // path, not the thickness of the stroke.
  EXPECT_EQ(strokes[0].frame, (Rect{12, 4, 0, 16}));
  EXPECT_EQ(strokes[0].strokeStyle.cap, LineCap::round);
  EXPECT_TRUE(rec.balanced());
}

}  // namespace

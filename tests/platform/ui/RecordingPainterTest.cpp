// The recording painter: calls kept in order with the transform, clip count and opacity in force.
#include "platform/ui/RecordingPainter.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;
using Kind = RecordingPainter::Kind;

TEST(RecordingPainter, KeepsTheStateEachCallWasMadeIn) {
  RecordingPainter p;
  p.save();
  // The order matters: with the move before the scale, x lands at 10 + 2x. The other way round the
  // offset would be doubled too.
  p.translate(10, 20);
  p.scale(2, 2);
  p.clip(Path::rect({0, 0, 5, 5}));
  p.beginLayer({0.5, std::nullopt});
  p.beginLayer({0.5, Shadow{Color::black(), 2, {0, 1}}});
  p.fill(Path::rect({1, 1, 2, 2}), Color::white());
  p.endLayer();
  p.endLayer();
  // Both layers are closed before this restore, which then takes back the transform and the clip
  // for the second fill.
  p.restore();
  p.fill(Path::rect({1, 1, 2, 2}), Color::black());

  std::vector<RecordingPainter::Op> fills = p.ofKind(Kind::fill);
  ASSERT_EQ(fills.size(), 2u);
  // The corner (1, 1) maps to 10 + 2 * 1 = 12 and 20 + 2 * 1 = 22, and the side of 2 doubles to 4.
  EXPECT_EQ(fills[0].targetFrame(), (Rect{12, 22, 4, 4}));
  // Nested layers multiply: 0.5 * 0.5. These values are exact in binary, so a plain comparison
  // works.
  EXPECT_EQ(fills[0].opacity, 0.25);
  EXPECT_EQ(fills[0].clipCount, 1);
  EXPECT_EQ(std::get<Color>(fills[0].paint), Color::white());
  EXPECT_EQ(fills[1].targetFrame(), (Rect{1, 1, 2, 2}));
  EXPECT_EQ(fills[1].opacity, 1);
  EXPECT_EQ(fills[1].clipCount, 0);
  // Index 1 is the inner layer, the only one given a shadow.
  EXPECT_EQ(p.ofKind(Kind::beginLayer)[1].layer.shadow->radius, 2);
  EXPECT_TRUE(p.balanced());
}

TEST(RecordingPainter, ARestoreNeverClosesALayer) {
  RecordingPainter p;
  p.beginLayer({0.5, std::nullopt});
  p.restore();  // unbalanced: ignored, still inside the layer
  p.stroke(Path::rect({0, 0, 1, 1}), Color::white(), {});
  EXPECT_EQ(p.ofKind(Kind::stroke)[0].opacity, 0.5);
  // A layer that is still open counts as unbalanced, until the endLayer below closes it.
  EXPECT_FALSE(p.balanced());
  p.endLayer();
  EXPECT_TRUE(p.balanced());
}

TEST(RecordingPainter, TextsSymbolsAndImages) {
  RecordingPainter p;
  TextLayout a;
  a.text = "PEAK";
  a.size = {20, 10};
  TextLayout b;
  b.text = "196 HZ";
  p.drawText(a, {5, 6}, Color::white());
  p.rotate(Angle::ofDegrees(90));
  p.drawSymbol("chevron.right", {0, 0, 8, 8}, Color::white(), FontWeight::bold);
  p.drawText(b, {}, Color::white());
  Image img;
  img.width = 3;
  img.height = 2;
  p.drawImage(img, {0, 0, 30, 20}, 0.5);

  EXPECT_EQ(p.texts(), (std::vector<std::string>{"PEAK", "196 HZ"}));
  // The frame is built from the drawing position and the layout's size.
  EXPECT_EQ(p.ofKind(Kind::text)[0].frame, (Rect{5, 6, 20, 10}));
  RecordingPainter::Op sym = p.ofKind(Kind::symbol)[0];
  EXPECT_EQ(sym.symbol, "chevron.right");
  EXPECT_EQ(sym.weight, FontWeight::bold);
  // A quarter turn takes (x, y) to (-y, x), so the square from 0 to 8 now spans x from -8 to 0.
  // The tolerance below absorbs the rounding of the sine and cosine.
  Rect turned = sym.targetFrame();
  EXPECT_NEAR(turned.minX(), -8, 1e-9);
  EXPECT_NEAR(turned.width(), 8, 1e-9);
  RecordingPainter::Op image = p.ofKind(Kind::image)[0];
  // This is the image's own size in pixels, not the 30 by 20 rectangle it is drawn into.
  EXPECT_EQ(image.imageSize, (Size{3, 2}));
  EXPECT_EQ(image.imageOpacity, 0.5);
  p.clear();
  EXPECT_TRUE(p.ops().empty());
}

}  // namespace

// The grille band: its line families drawn on a canvas, the badge at the bottom-trailing corner and the legend
// row at the bottom-leading corner.
#include "src/ui/main/GrilleBand.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"

namespace k72 {

using namespace ui;

namespace {
// The horizontal distance between neighbouring lines. They run at 45 degrees, so the gap measured
// across them is about 4.95 points.
constexpr double kPitch = 7;
}  // namespace

// Each line starts on the bottom edge and climbs h to the right. Starting at -h covers the top
// left corner too: a band of 14 × 7 gets lines from -7, 0 and 7.
Path GrilleBand::risingLines(double w, double h) {
  Path p;
  // Written as a negated test so that a NaN size gives an empty path as well.
  if (!(w > 0) || !(h > 0)) return p;
  for (double x = -h; x < w; x += kPitch) {
    p.moveTo({x, h});
    p.lineTo({x + h, 0});
  }
  return p;
}

Path GrilleBand::fallingLines(double w, double h) {
  Path p;
  if (!(w > 0) || !(h > 0)) return p;
  // These lines lean left on the way down, so the starts run past the right edge, up to w + h, to
  // fill the bottom right corner.
  for (double x = 0; x < w + h; x += kPitch) {
    p.moveTo({x, 0});
    p.lineTo({x - h, h});
  }
  return p;
}

View GrilleBand::body() const {
  View lines = Canvas([](GraphicsContext& gc) {
    const double w = gc.size().width;
    const double h = gc.size().height;
    StrokeStyle line;
    line.lineWidth = 1;
    gc.stroke(risingLines(w, h), Palette::hairline.withOpacity(0.55), line);
    gc.stroke(fallingLines(w, h), Palette::inkFaint.withOpacity(0.25), line);
  });
  // The badge and the legend each fill the band and align within it, so the stack's own alignment
  // does not pull the legend to the trailing side.
  View badge = Type::badge(Text("K·72"))
                   .foregroundColor(Palette::inkFaint)
                   .padding(EdgeInsets{0, 0, 5, 10})
                   .frame({.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::bottomTrailing()});
  View legendRow;
  if (legend) {
    legendRow = HStack({.spacing = 5}, {Type::badge(Text(*legend)),
                                        Symbol("chevron.right").font(Font::system(6, FontWeight::bold)), Spacer(0)})
                    .foregroundColor(Palette::inkDim)
                    .padding(EdgeInsets{0, 10, 5, 0})
                    .frame({.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::bottomLeading()});
  }
  return ZStack({lines, badge, legendRow}, Alignment::bottomTrailing());
}

}  // namespace k72

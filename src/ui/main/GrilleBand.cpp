// The grille band: its line families drawn on a canvas, the badge at the bottom-trailing corner and the legend
// row at the bottom-leading corner.
#include "src/ui/main/GrilleBand.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"

#include <vector>

namespace k72 {

using namespace ui;

namespace {
constexpr double kPitch = 7;

// Lines stroked together: a family is stroked a band of lines at a time rather than in one stroke. The frame
// renderer keeps an unchanged subtree as an image only when it counts several drawing operations, and the grille
// (a few hundred lines in two strokes, behind the scope that ticks 30 times a second) is among the costliest
// drawings on the face; in bands it is drawn from its image on a tick instead of stroked again. The lines of one
// family are parallel and 7 points apart, so the bands give the same pixels as one stroke.
constexpr int kLinesPerStroke = 16;

// `lines` (separate straight lines, each a move and a line) split into paths of at most `perPath` lines.
std::vector<Path> inBands(const Path& lines, int perPath) {
  std::vector<Path> out;
  int count = 0;
  for (const Path::Element& e : lines.elements()) {
    if (e.verb == Path::Verb::move) {
      if (count++ % perPath == 0) out.emplace_back();
      out.back().moveTo(e.points[0]);
    } else if (e.verb == Path::Verb::line && !out.empty()) {
      out.back().lineTo(e.points[0]);
    }
  }
  return out;
}

}  // namespace

Path GrilleBand::risingLines(double w, double h) {
  Path p;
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
    for (const Path& band : inBands(risingLines(w, h), kLinesPerStroke))
      gc.stroke(band, Palette::hairline.withOpacity(0.55), line);
    for (const Path& band : inBands(fallingLines(w, h), kLinesPerStroke))
      gc.stroke(band, Palette::inkFaint.withOpacity(0.25), line);
  });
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

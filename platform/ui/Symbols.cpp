// Symbol glyphs, each drawn on a grid 24 units high with strokes whose thickness follows the font weight.
#include "platform/ui/Symbols.h"

#include "platform/ui/Painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ui::Symbols {

namespace {

// Looks a glyph up by name in a constant table and paints it into a frame with the caller's paint.
// Both size and draw start from find: size turns the glyph's grid width into a width beside text,
// while draw works out one scale and offset, wraps them in a Pen and hands it to the glyph's own
// function. Glyph coordinates run right and down, in a grid as wide as the table entry says.
// Nothing is kept between calls.
constexpr double kGrid = 24;

// Draws one glyph's parts in grid units, mapped into the target frame.
class Pen {
 public:
  // Keeps references to the painter and the paint, so a Pen must not outlive the call that made
  // it. The unit has to equal the scale in toFrame, or stroke thickness and shape drift apart.
  Pen(Painter& painter, const Transform& toFrame, double unit, const Paint& paint, double lineWidth)
      : painter_(painter), toFrame_(toFrame), unit_(unit), paint_(paint), lineWidth_(lineWidth) {}

  // The path is mapped into the frame before it is stroked, so the transform does not reach the
  // line width and unit_ is multiplied in here. Regular weight (1.8) at a unit of 2 gives 3.6, or
  // 2.16 with a factor of 0.6.
  void stroke(const Path& p, double widthFactor = 1) const {
    StrokeStyle s;
    s.lineWidth = lineWidth_ * widthFactor * unit_;
    s.cap = LineCap::round;
    s.join = LineJoin::round;
    painter_.stroke(p.transformed(toFrame_), paint_, s);
  }
  void fill(const Path& p) const { painter_.fill(p.transformed(toFrame_), paint_); }
  // The first point goes in through lineTo as well, which relies on Path beginning a subpath
  // there. The path stays open, so both ends get round caps.
  void line(std::initializer_list<Point> points, double widthFactor = 1) const {
    Path p;
    for (Point q : points) p.lineTo(q);
    stroke(p, widthFactor);
  }
  void polygon(std::initializer_list<Point> points) const {
    Path p;
    for (Point q : points) p.lineTo(q);
    p.close();
    fill(p);
  }
  static Path circle(Point c, double r) { return Path::ellipse({c.x - r, c.y - r, 2 * r, 2 * r}); }
  static Path box(double x, double y, double w, double h, double r) {
    return roundedRectPath({x, y, w, h}, r, CornerStyle::continuous);
  }

 private:
  Painter& painter_;
  Transform toFrame_;
  double unit_;
  const Paint& paint_;
  double lineWidth_;
};

// The plus and minus variants call this too and add their sign around (10, 10), so moving the
// circle means moving those signs. The handle starts about 7.07 from the centre, just past the
// radius of 6.8, so the strokes overlap.
void magnifier(const Pen& pen) {
  pen.stroke(Pen::circle({10, 10}, 6.8));
  pen.line({{15, 15}, {20.5, 20.5}}, 1.3);
}

// The draw member is a plain function pointer, which lets the table be a compile-time constant;
// the lambdas in it must therefore capture nothing.
struct Glyph {
  std::string_view name;
  double width;  // in grid units
  void (*draw)(const Pen&);
};

// Sorted by name, for lookup and listing.
constexpr std::array kGlyphs = {
    Glyph{"books.vertical.fill", 26,
          [](const Pen& p) {
            p.fill(Pen::box(2, 4, 5.5, 17, 1));
            p.fill(Pen::box(8.7, 2, 5.5, 19, 1));
            p.polygon({{15.2, 5.6}, {19.9, 4.4}, {24.2, 20.2}, {19.5, 21.4}});
          }},
    Glyph{"chevron.down", 24,
          [](const Pen& p) {
            p.line({{4, 8}, {12, 16}, {20, 8}});
          }},
    Glyph{"chevron.left", 14,
          [](const Pen& p) {
            p.line({{10, 3}, {4, 12}, {10, 21}});
          }},
    Glyph{"chevron.right", 14,
          [](const Pen& p) {
            p.line({{4, 3}, {10, 12}, {4, 21}});
          }},
    Glyph{"chevron.up", 24,
          [](const Pen& p) {
            p.line({{4, 16}, {12, 8}, {20, 16}});
          }},
    Glyph{"circle.fill", 24,
          [](const Pen& p) {
            p.fill(Pen::circle({12, 12}, 10));
          }},
    Glyph{"forward.end.fill", 24,
          [](const Pen& p) {
            p.polygon({{3, 4}, {15.5, 12}, {3, 20}});
            p.fill(Pen::box(17, 4, 3.2, 16, 1));
          }},
    Glyph{"icloud.and.arrow.up", 28,
          [](const Pen& p) {
            Path cloud;
            // The outline runs along the lower edge to the left, then over the left, top and right
            // bumps. With y pointing down, 90 degrees is the bottom of a circle: the first arc
            // starts at (7.5, 15.5 + 4.5) = (7.5, 20), where the edge ends, and the last finishes
            // at the starting point (20.5, 20).
            cloud.moveTo({20.5, 20});
            cloud.lineTo({7.5, 20});
            cloud.addArc({7.5, 15.5}, 4.5, Angle::ofDegrees(90), Angle::ofDegrees(245));
            cloud.addArc({14, 11}, 6.5, Angle::ofDegrees(200), Angle::ofDegrees(335));
            cloud.addArc({20.5, 15.5}, 4.5, Angle::ofDegrees(270), Angle::ofDegrees(90));
            p.stroke(cloud);
            p.line({{14, 17}, {14, 9.5}});
            p.line({{11, 12.5}, {14, 9.5}, {17, 12.5}});
          }},
    Glyph{"largecircle.fill.circle", 24,
          [](const Pen& p) {
            p.stroke(Pen::circle({12, 12}, 10));
            p.fill(Pen::circle({12, 12}, 6.8));
          }},
    Glyph{"magnifyingglass", 24, magnifier},
    Glyph{"minus.magnifyingglass", 24,
          [](const Pen& p) {
            magnifier(p);
            p.line({{7, 10}, {13, 10}});
          }},
    Glyph{"pause.fill", 20,
          [](const Pen& p) {
            p.fill(Pen::box(4, 3, 4.6, 18, 1.2));
            p.fill(Pen::box(11.4, 3, 4.6, 18, 1.2));
          }},
    Glyph{"play.fill", 20,
          [](const Pen& p) {
            Path t;
            t.moveTo({4.5, 3.5});
            t.lineTo({18, 12});
            t.lineTo({4.5, 20.5});
            t.close();
            p.fill(t);
            p.stroke(t, 0.6);  // softens the corners
          }},
    Glyph{"plus", 24,
          [](const Pen& p) {
            p.line({{12, 4}, {12, 20}});
            p.line({{4, 12}, {20, 12}});
          }},
    Glyph{"plus.magnifyingglass", 24,
          [](const Pen& p) {
            magnifier(p);
            p.line({{7, 10}, {13, 10}});
            p.line({{10, 7}, {10, 13}});
          }},
    Glyph{"record.circle", 24,
          [](const Pen& p) {
            p.stroke(Pen::circle({12, 12}, 10));
            p.fill(Pen::circle({12, 12}, 5.5));
          }},
    Glyph{"recordingtape", 28,
          [](const Pen& p) {
            p.stroke(Pen::circle({8, 12}, 4.6));
            p.stroke(Pen::circle({20, 12}, 4.6));
            // The height 16.6 is 12 + 4.6, so the line touches the lowest point of both circles
            // and has to follow their radius.
            p.line({{8, 16.6}, {20, 16.6}});
          }},
    Glyph{"repeat", 24,
          [](const Pen& p) {
            Path top;
            top.moveTo({4.5, 12});
            top.lineTo({4.5, 10});
            top.quadTo({4.5, 7}, {7.5, 7});
            top.lineTo({19, 7});
            p.stroke(top);
            p.line({{16, 4}, {19, 7}, {16, 10}});
            // This is the upper half turned by 180 degrees about (12, 12): (4.5, 10) becomes
            // (19.5, 14). Change both halves together to keep the symmetry.
            Path bottom;
            bottom.moveTo({19.5, 12});
            bottom.lineTo({19.5, 14});
            bottom.quadTo({19.5, 17}, {16.5, 17});
            bottom.lineTo({5, 17});
            p.stroke(bottom);
            p.line({{8, 14}, {5, 17}, {8, 20}});
          }},
    Glyph{"shippingbox.fill", 24,
          [](const Pen& p) {
            // One paint fills all three faces, so the gaps between them draw the edges: the side
            // faces end at x 11.1 and start again at 12.9.
            p.polygon({{12, 2}, {21, 6.4}, {12, 10.8}, {3, 6.4}});
            p.polygon({{3, 8.2}, {11.1, 12.3}, {11.1, 22}, {3, 17.8}});
            p.polygon({{12.9, 12.3}, {21, 8.2}, {21, 17.8}, {12.9, 22}});
          }},
    Glyph{"slider.horizontal.3", 24,
          [](const Pen& p) {
            p.line({{3, 6}, {21, 6}});
            p.line({{3, 12}, {21, 12}});
            p.line({{3, 18}, {21, 18}});
            p.fill(Pen::circle({15, 6}, 2.8));
            p.fill(Pen::circle({8, 12}, 2.8));
            p.fill(Pen::circle({17, 18}, 2.8));
          }},
    Glyph{"square.and.arrow.down", 22,
          [](const Pen& p) {
            p.line({{7, 10}, {4, 10}, {4, 22}, {18, 22}, {18, 10}, {15, 10}});
            p.line({{11, 2}, {11, 15}});
            p.line({{7, 11}, {11, 15}, {15, 11}});
          }},
    Glyph{"square.and.arrow.up", 22,
          [](const Pen& p) {
            p.line({{7, 10}, {4, 10}, {4, 22}, {18, 22}, {18, 10}, {15, 10}});
            p.line({{11, 15}, {11, 2}});
            p.line({{7, 6}, {11, 2}, {15, 6}});
          }},
    Glyph{"stop.fill", 24, [](const Pen& p) { p.fill(Pen::box(3, 3, 18, 18, 3)); }},
    Glyph{"trash", 22,
          [](const Pen& p) {
            p.line({{3, 6}, {19, 6}});
            p.line({{8, 6}, {8, 3.5}, {14, 3.5}, {14, 6}});
            p.line({{5, 6}, {6.2, 20.5}, {15.8, 20.5}, {17, 6}});
            p.line({{9, 10}, {9, 17}}, 0.8);
            p.line({{13, 10}, {13, 17}}, 0.8);
          }},
    Glyph{"tray.and.arrow.down.fill", 24,
          [](const Pen& p) {
            Path tray;
            tray.moveTo({2, 14});
            tray.lineTo({7.5, 14});
            tray.lineTo({9, 16.8});
            tray.lineTo({15, 16.8});
            tray.lineTo({16.5, 14});
            tray.lineTo({22, 14});
            tray.lineTo({22, 19});
            tray.quadTo({22, 21.5}, {19.5, 21.5});
            tray.lineTo({4.5, 21.5});
            tray.quadTo({2, 21.5}, {2, 19});
            tray.close();
            p.fill(tray);
            p.line({{12, 2}, {12, 11}});
            p.line({{8.2, 7.5}, {12, 11.3}, {15.8, 7.5}});
          }},
    Glyph{"xmark", 24,
          [](const Pen& p) {
            p.line({{5, 5}, {19, 19}});
            p.line({{19, 5}, {5, 19}});
          }},
};

// A binary search, so an entry out of byte order may not be found. For an unknown name lower_bound
// can stop at a neighbour: "plus.circle" lands on "plus.magnifyingglass", and the equality test
// turns that into null. A found pointer stays valid, since the table has static storage.
const Glyph* find(std::string_view name) {
  auto it = std::lower_bound(kGlyphs.begin(), kGlyphs.end(), name,
                             [](const Glyph& g, std::string_view n) { return g.name < n; });
  return it != kGlyphs.end() && it->name == name ? &*it : nullptr;
}

// Stroke thickness in grid units for each weight.
double lineWidthFor(FontWeight w) {
  switch (w) {
    case FontWeight::light:
      return 1.5;
    case FontWeight::regular:
      return 1.8;
    case FontWeight::medium:
      return 2.05;
    case FontWeight::semibold:
      return 2.3;
    case FontWeight::bold:
      return 2.7;
    case FontWeight::heavy:
      return 3.1;
  }
  // Reached only by a value outside the enumerators, which then counts as regular.
  return 1.8;
}

}  // namespace

bool has(std::string_view name) { return find(name) != nullptr; }

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const Glyph& g : kGlyphs) out.emplace_back(g.name);
  return out;
}

// The height is the point size and the width keeps the glyph's proportions: "play.fill", 20 units
// wide, at 12 points gives 12 * 20 / 24 = 10 by 12. An unknown name takes a square, and a
// negative, infinite or NaN size gives 0 by 0.
Size size(std::string_view name, double pointSize) {
  const Glyph* g = find(name);
  double h = std::isfinite(pointSize) ? std::max(0.0, pointSize) : 0.0;
  return {h * (g ? g->width : kGrid) / kGrid, h};
}

void draw(Painter& painter, std::string_view name, const Rect& frame, const Paint& paint, FontWeight weight) {
  const Glyph* g = find(name);
  double width = g ? g->width : kGrid;
  // An empty frame draws nothing, not even the placeholder box.
  if (frame.isEmpty()) return;
  // Fit the glyph's grid into the frame, centred, keeping its proportions.
  double unit = std::min(frame.width() / width, frame.height() / kGrid);
  // For "play.fill" in a 100 by 48 frame at the origin, unit is min(100 / 20, 48 / 24) = 2, so x
  // is 50 - 20 = 30 and y is 24 - 24 = 0.
  double x = frame.midX() - width * unit / 2, y = frame.midY() - kGrid * unit / 2;
  Transform toFrame{unit, 0, 0, unit, x, y};
  Pen pen(painter, toFrame, unit, paint, lineWidthFor(weight));
  if (g) {
    g->draw(pen);
  } else {
    // An unknown name shows as an outlined box, so a missing glyph is visible rather than silent.
    pen.stroke(Pen::box(4, 4, 16, 16, 2));
    pen.line({{8, 8}, {16, 16}}, 0.7);
  }
}

}  // namespace ui::Symbols

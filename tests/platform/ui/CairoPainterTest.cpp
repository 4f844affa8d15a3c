// The Cairo painter, judged by the pixels it renders: fills, strokes inside edges, dashes, gradients,
// clips, layer opacity and shadows, text, images, and staying usable after bad input.
#include "platform/ui/CairoPainter.h"
#include "platform/ui/internal/Element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string_view>

namespace {

using namespace ui;

class CairoPainterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { text_ = new PangoTextMeasurer(); }
  static void TearDownTestSuite() {
    delete text_;
    text_ = nullptr;
  }
  // Renders at 1 pixel per point unless told otherwise.
  static Image render(Size size, const std::function<void(Painter&)>& draw, double scale = 1) {
    return CairoPainter::render(size, scale, *text_, draw);
  }
  static PangoTextMeasurer* text_;
};

PangoTextMeasurer* CairoPainterTest::text_ = nullptr;

const Color red = Color::rgb(1, 0, 0);
const Color blue = Color::rgb(0, 0, 1);

void expectColor(const Image& img, int x, int y, Color want, double tol = 0.02) {
  Color got = img.pixel(x, y);
  EXPECT_NEAR(got.opacity, want.opacity, tol) << "at " << x << "," << y;
  if (want.opacity > 0 && got.opacity > 0) {
    EXPECT_NEAR(got.red, want.red, tol + 0.01) << "at " << x << "," << y;
    EXPECT_NEAR(got.green, want.green, tol + 0.01) << "at " << x << "," << y;
    EXPECT_NEAR(got.blue, want.blue, tol + 0.01) << "at " << x << "," << y;
  }
}

TEST_F(CairoPainterTest, RendersAtAnyScale) {
  Image img = render(
      {10.25, 5},
      [](Painter& p) {
        p.fill(Path::rect({0, 0, 5, 5}), red);
      },
      2);
  EXPECT_EQ(img.width, 21);
  EXPECT_EQ(img.height, 10);
  expectColor(img, 9, 9, red);
  expectColor(img, 11, 5, Color::clear());
  EXPECT_EQ(render({0, 10}, [](Painter&) {}).width, 0);
}

TEST_F(CairoPainterTest, StrokeInsideTheEdgeStaysWithinTheFrame) {
  Rect frame{5, 5, 30, 20};
  Shape plate = Shape::roundedRectangle(4);
  Image img = render({40, 30}, [&](Painter& p) {
    StrokeStyle s;
    s.lineWidth = 2;
    p.stroke(plate.inset(1).path(frame), red, s);
  });
  expectColor(img, 20, 5, red);             // first row inside the frame
  expectColor(img, 20, 4, Color::clear());  // just outside
  expectColor(img, 20, 7, Color::clear());  // inside the 2-wide line
  expectColor(img, 5, 15, red);
}

TEST_F(CairoPainterTest, StrokesInkNoFurtherFromTheirPathThanTheirReach) {
  // Damage and culling trust the reach: a stroke inking past it would leave stale pixels. Each case also says
  // how far it must reach at least, in half widths: a single segment is not charged a miter join it cannot have.
  auto polyline = [](std::initializer_list<Point> points) {
    Path p;
    for (Point q : points) p.isEmpty() ? p.moveTo(q) : p.lineTo(q);
    return p;
  };
  auto style = [](double width, LineCap cap, LineJoin join, double miter = 10) {
    StrokeStyle s;
    s.lineWidth = width;
    s.cap = cap;
    s.join = join;
    s.miterLimit = miter;
    return s;
  };
  Path twoSegments = polyline({{20, 20}, {80, 20}});
  twoSegments.moveTo({20, 60});
  twoSegments.lineTo({80, 60});
  Path closedSegment = polyline({{30, 50}, {70, 52}});
  closedSegment.close();
  Path curve;
  curve.moveTo({20, 70});
  curve.cubicTo({90, 10}, {10, 10}, {80, 70});
  struct Row {
    const char* name;
    Path path;
    StrokeStyle style;
    double atLeast;  // half widths
    double atMost;
  };
  const Row rows[] = {
      {"a single segment, butt caps", polyline({{20, 50}, {80, 40}}), style(6, LineCap::butt, LineJoin::miter), 1, 1},
      {"a single segment, square caps", polyline({{20, 50}, {80, 40}}), style(6, LineCap::square, LineJoin::miter),
       std::sqrt(2.0), std::sqrt(2.0)},
      {"separate segments", twoSegments, style(6, LineCap::round, LineJoin::miter), 1, 1},
      {"a sharp miter", polyline({{20, 80}, {50, 20}, {56, 80}}), style(4, LineCap::butt, LineJoin::miter), 10, 10},
      {"a miter longer than ten half widths", polyline({{45, 190}, {50, 40}, {57, 190}}),
       style(2, LineCap::butt, LineJoin::miter, 60), 60, 60},
      {"a round join", polyline({{20, 80}, {50, 20}, {56, 80}}), style(4, LineCap::butt, LineJoin::round), 1, 1},
      {"a closed segment joins itself", closedSegment, style(4, LineCap::butt, LineJoin::miter, 4), 4, 4},
      {"a curve", curve, style(4, LineCap::butt, LineJoin::miter), 10, 10},
      {"a limit that is not a number", polyline({{20, 80}, {50, 20}, {56, 80}}),
       style(4, LineCap::butt, LineJoin::miter, std::nan("")), 10, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double reach = strokeReach(r.path, r.style);
    EXPECT_GE(reach, r.atLeast * r.style.lineWidth / 2 - 1e-9);
    EXPECT_LE(reach, r.atMost * r.style.lineWidth / 2 + 1e-9);
    Image img = render({100, 200}, [&](Painter& p) { p.stroke(r.path, red, r.style); });
    const Rect allowed = r.path.bounds().insetBy(-(reach + 1), -(reach + 1));
    int inked = 0, outside = 0;
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        if (img.pixel(x, y).opacity == 0) continue;
        ++inked;
        if (x < allowed.minX() || y < allowed.minY() || x + 1 > allowed.maxX() || y + 1 > allowed.maxY()) ++outside;
      }
    }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(outside, 0);
  }
}

TEST_F(CairoPainterTest, DashesAlternateDrawnAndSkipped) {
  Image img = render({40, 4}, [](Painter& p) {
    Path line;
    line.moveTo({0, 2});
    line.lineTo({40, 2});
    StrokeStyle s;
    s.lineWidth = 2;
    s.dash = {4, 3};
    p.stroke(line, red, s);
  });
  for (int x : {0, 3, 7, 10, 14}) expectColor(img, x, 1, red);
  for (int x : {4, 6, 11, 13}) expectColor(img, x, 1, Color::clear());
}

TEST_F(CairoPainterTest, BadDashesStrokeSolid) {
  for (std::vector<double> dash : std::vector<std::vector<double>>{{0, 0}, {-1, 2}, {NAN}}) {
    Image img = render({20, 4}, [&](Painter& p) {
      Path line;
      line.moveTo({0, 2});
      line.lineTo({20, 2});
      StrokeStyle s;
      s.lineWidth = 2;
      s.dash = dash;
      p.stroke(line, red, s);
    });
    for (int x : {1, 5, 12}) expectColor(img, x, 1, red);
  }
}

TEST_F(CairoPainterTest, UnitGradientsSpanThePathBounds) {
  Image img = render({120, 20}, [](Painter& p) {
    p.fill(Path::rect({20, 0, 100, 20}),
           LinearGradient{Gradient::evenly({Color::black(), Color::white()}), UnitPoint::leading, UnitPoint::trailing});
  });
  expectColor(img, 20, 10, Color::gray(0.005), 0.02);
  expectColor(img, 70, 10, Color::gray(0.505), 0.02);
  expectColor(img, 119, 10, Color::gray(0.995), 0.02);
}

TEST_F(CairoPainterTest, RadialGradientRadiiAreInPoints) {
  Image img = render({40, 40}, [](Painter& p) {
    p.fill(Path::rect({0, 0, 40, 40}), RadialGradient{Gradient::evenly({red, blue}), UnitPoint::center, 0, 10});
  });
  expectColor(img, 20, 20, Color::rgb(0.95, 0, 0.05), 0.06);
  expectColor(img, 20, 35, blue);  // beyond the end radius the last colour holds
}

// Gradient fills are rasterised by the painter itself; every pixel must match what cairo's own pattern
// draws for the same path, transform and clip, edges included, within a level or two of rounding.
TEST_F(CairoPainterTest, GradientFillsMatchCairosOwnPatterns) {
  struct Case {
    const char* name;
    Path path;
    Paint gradient;
    double scale;
    Transform transform;
  };
  Gradient twoStops{{{Color::rgb(0.2, 0.3, 0.4), 0}, {Color::rgb(0.9, 0.7, 0.1), 1}}};
  Gradient translucent{{{Color::white().withOpacity(0.7), 0.2},
                        {Color::rgb(0, 0.5, 1).withOpacity(0.1), 0.6},
                        {Color::black().withOpacity(0.4), 1}}};
  const Case cases[] = {
      {"a backdrop beyond its reach", Path::rect({0, 0, 60, 40}),
       RadialGradient{twoStops, {0.5, -0.1}, 0, 30, GradientSpace::unit}, 2, Transform::identity()},
      {"a disc with a start radius", Path::ellipse({5.3, 4.1, 30, 30}),
       RadialGradient{translucent, {20, 19}, 3, 16, GradientSpace::points}, 1.5, Transform::identity()},
      {"turned and clipped", Path::ellipse({10, 5, 40, 24}),
       RadialGradient{translucent, {0.38, 0.32}, 0, 18, GradientSpace::unit}, 2,
       Transform::rotation(Angle::ofDegrees(20)).concatenating(Transform::translation(8, -4))},
      {"a rounded bar at a fractional place and scale",
       roundedRectPath({20.3, 6.7, 4, 27.5}, 2, CornerStyle::continuous),
       LinearGradient{translucent, {0, 6.7}, {0, 34.2}, GradientSpace::points}, 0.77, Transform::identity()},
      {"across, doubled", Path::rect({3, 3, 50, 30}), LinearGradient{twoStops, UnitPoint::leading, UnitPoint::trailing},
       2, Transform::identity()},
      {"a hard edge halfway down", Path::rect({3, 3, 50, 30}),
       LinearGradient{Gradient{{{red, 0}, {red, 0.5}, {blue, 0.5}, {blue, 1}}}, UnitPoint::top, UnitPoint::bottom}, 1.5,
       Transform::identity()},
      {"aslant, turned and clipped", Path::ellipse({10, 5, 40, 24}),
       LinearGradient{translucent, {0.1, 0.2}, {0.8, 0.9}}, 2,
       Transform::rotation(Angle::ofDegrees(20)).concatenating(Transform::translation(8, -4))},
      {"upright after a right-angle turn", Path::rect({5, 5, 30, 28}),
       LinearGradient{twoStops, UnitPoint::top, UnitPoint::bottom}, 1,
       Transform::rotation(Angle::ofDegrees(90)).concatenating(Transform::translation(45, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Size size{60, 40};
    auto draw = [&](bool layer) {
      return [&c, layer](Painter& p) {
        p.concatenate(c.transform);
        p.clip(Path::rect({2, 2, 55, 35}));
        if (layer) p.beginLayer({});
        p.fill(c.path, c.gradient);
        if (layer) p.endLayer();
      };
    };
    Image ours = render(size, draw(false), c.scale);
    // The same inside a layer, whose drawing is recorded before it is composited.
    Image layered = render(size, draw(true), c.scale);
    // The same drawn with cairo's own pattern.
    Image theirs{ours.width, ours.height, std::vector<std::uint32_t>(ours.pixels.size(), 0)};
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(theirs.pixels.data()), CAIRO_FORMAT_ARGB32,
                                            theirs.width, theirs.height, theirs.width * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, c.scale, c.scale);
    const Transform& t = c.transform;
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(cr, &m);
    cairo_rectangle(cr, 2, 2, 55, 35);
    cairo_clip(cr);
    Paint resolvedPaint = resolved(c.gradient, c.path.bounds());
    cairo_pattern_t* pattern = nullptr;
    const Gradient* stops = nullptr;
    if (const auto* g = std::get_if<RadialGradient>(&resolvedPaint)) {
      pattern =
          cairo_pattern_create_radial(g->center.x, g->center.y, g->startRadius, g->center.x, g->center.y, g->endRadius);
      stops = &g->gradient;
    } else {
      const auto& l = std::get<LinearGradient>(resolvedPaint);
      pattern = cairo_pattern_create_linear(l.start.x, l.start.y, l.end.x, l.end.y);
      stops = &l.gradient;
    }
    for (const GradientStop& stop : stops->stops) {
      cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color.red, stop.color.green, stop.color.blue,
                                        stop.color.opacity);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    for (const Path::Element& e : c.path.elements()) {
      const Point* q = e.points;
      if (e.verb == Path::Verb::move) cairo_move_to(cr, q[0].x, q[0].y);
      if (e.verb == Path::Verb::line) cairo_line_to(cr, q[0].x, q[0].y);
      if (e.verb == Path::Verb::cubic) cairo_curve_to(cr, q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y);
      if (e.verb == Path::Verb::quad) {
        double x0, y0;
        cairo_get_current_point(cr, &x0, &y0);
        cairo_curve_to(cr, x0 + 2.0 / 3 * (q[0].x - x0), y0 + 2.0 / 3 * (q[0].y - y0),
                       q[1].x + 2.0 / 3 * (q[0].x - q[1].x), q[1].y + 2.0 / 3 * (q[0].y - q[1].y), q[1].x, q[1].y);
      }
      if (e.verb == Path::Verb::close) cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);

    int inked = 0;
    for (std::uint32_t px : theirs.pixels) inked += (px >> 24) != 0;
    EXPECT_GT(inked, 50);
    for (const Image* img : {&ours, &layered}) {
      int worst = 0;
      for (size_t i = 0; i < img->pixels.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
          int a = int(img->pixels[i] >> shift & 0xff), b = int(theirs.pixels[i] >> shift & 0xff);
          worst = std::max(worst, std::abs(a - b));
        }
      }
      EXPECT_LE(worst, 2) << (img == &ours ? "direct" : "in a layer");
    }
  }
}

TEST_F(CairoPainterTest, ClipsNarrowUntilRestored) {
  Image img = render({20, 20}, [](Painter& p) {
    p.save();
    p.clip(Path::ellipse({0, 0, 20, 20}));
    p.fill(Path::rect({0, 0, 20, 20}), red);
    p.restore();
    p.fill(Path::rect({0, 0, 2, 2}), blue);
  });
  expectColor(img, 10, 10, red);
  expectColor(img, 18, 18, Color::clear());
  expectColor(img, 0, 0, blue);
}

// A frame's damage painted again under a shaped clip gives inside the damage exactly the pixels a whole
// painting gives: images and shadows under a shape that holds the damage whole are clipped to the damage
// alone, and damage that reaches a corner or an edge still meets the shape.
TEST_F(CairoPainterTest, ShapedClipsAroundDamagePaintWhatAWholePaintingDoes) {
  struct Case {
    const char* name;
    std::vector<Rect> damage;  // device pixels, as the frame renderer clips before painting
    Transform transform;
  };
  const Case cases[] = {
      {"damage well inside", {{20, 20, 10, 25}, {40, 14, 6, 30}}, Transform::identity()},
      {"damage over a corner", {{8, 8, 12, 12}}, Transform::identity()},
      {"damage crossing an edge", {{30, 2, 8, 20}}, Transform::identity()},
      {"damage over the corner a shadow falls across", {{58, 4, 16, 14}}, Transform::identity()},
      {"one inside, one over a corner", {{25, 25, 5, 5}, {60, 45, 10, 10}}, Transform::identity()},
      {"turned, damage inside", {{30, 25, 8, 8}}, Transform::rotation(Angle::ofDegrees(10))},
      {"turned, damage over a corner", {{62, 18, 8, 8}}, Transform::rotation(Angle::ofDegrees(10))},
      {"damage only where a miter sticks out", {{22, 23, 4, 3}}, Transform::identity()},
      {"damage between the drawings", {{34, 20, 4, 4}, {64, 40, 3, 3}}, Transform::scaling(1.2, 1.2)},
      {"damage over the end of a text", {{36, 36, 3, 10}}, Transform::identity()},
  };
  const Path shape = roundedRectPath({10, 10, 60, 40}, 9, CornerStyle::continuous);
  Image stripes{8, 8, std::vector<std::uint32_t>(64)};
  for (size_t i = 0; i < stripes.pixels.size(); ++i) stripes.pixels[i] = i % 3 ? 0xff3060c0u : 0x80402000u;
  const Size size{80, 60};
  TextStyle style;
  style.font = Font::system(12, FontWeight::bold);
  const TextLayout label = text_->layout("WM", style);
  auto paint = [&](const Transform& t) {
    return [&shape, &stripes, &label, t](Painter& p) {
      p.concatenate(t);
      p.clip(shape);
      p.fill(Path::rect({0, 0, 80, 60}),
             LinearGradient{Gradient::evenly({red, blue}), UnitPoint::top, UnitPoint::bottom});
      p.drawImage(stripes, {6, 6, 8, 8});
      p.beginLayer({1, Shadow{Color::black().withOpacity(0.6), 4, {1, 2}}});
      p.fill(roundedRectPath({56, 6, 20, 14}, 3, CornerStyle::continuous), Color::white());
      p.endLayer();
      // Strokes whose bands reach the damage only in places: a border (on whole pixels, which cairo strokes
      // alike under any clip), and a sharp join whose miter sticks out five widths past its corner.
      p.stroke(Path::rect({12.5, 12.5, 55, 35}), Color::white().withOpacity(0.8), StrokeStyle{});
      Path v;
      v.moveTo({20, 50});
      v.lineTo({24, 30});
      v.lineTo({28, 50});
      StrokeStyle sharp;
      sharp.lineWidth = 2;
      p.stroke(v, blue, sharp);
      p.fill(Path::ellipse({44, 24, 6, 6}), Color::white());
      p.drawText(label, {22, 36}, Color::white());
    };
  };
  // Paints under a clip set beforehand: the damage rectangles, or (for the whole painting) a disc far larger
  // than the image, which changes no pixel but is no list of rectangles, so every shape clips as cairo does.
  auto paintUnder = [&](const Case& c, bool whole) {
    std::vector<std::uint32_t> pixels(size_t(size.width * size.height), 0);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32,
                                            int(size.width), int(size.height), int(size.width) * 4);
    cairo_t* cr = cairo_create(surface);
    if (whole) {
      cairo_arc(cr, 40, 30, 1000, 0, 2 * M_PI);
    } else {
      for (const Rect& r : c.damage) cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    }
    cairo_clip(cr);
    {
      CairoPainter painter(cr, *text_);
      paint(c.transform)(painter);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pixels;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image whole{int(size.width), int(size.height), paintUnder(c, true)};
    const std::vector<std::uint32_t> damaged = paintUnder(c, false);
    int differing = 0, shown = 0;
    for (int y = 0; y < whole.height; ++y) {
      for (int x = 0; x < whole.width; ++x) {
        bool inside = false;
        for (const Rect& r : c.damage) inside = inside || r.contains(Point{x + 0.5, y + 0.5});
        const size_t i = size_t(y) * size_t(whole.width) + size_t(x);
        differing += damaged[i] != (inside ? whole.pixels[i] : 0u);
        shown += inside && (whole.pixels[i] >> 24) != 0;
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(shown, 0);
  }
}

// Kept images (a frame's cached layers) may wait and be left out when the next one covers them with opaque
// pixels; whatever the order of images and drawings, the pixels are those of drawing each image in turn.
TEST_F(CairoPainterTest, KeptImagesPaintWhatDrawingEachInTurnPaints) {
  auto solid = [](int w, int h, std::uint32_t argb) {
    return Image{w, h, std::vector<std::uint32_t>(size_t(w * h), argb)};
  };
  const Image back = solid(80, 60, 0xff204060u);
  Image panel = solid(40, 30, 0xff806040u);
  panel.pixels[0] = 0;  // a corner shows what is under it
  const Image veil = solid(40, 30, 0x80000080u);
  struct Step {
    const Image* image;  // or, when null, a fill (or a clip, when one is given)
    Rect frame;
    PixelRect opaque;
    Color fill = red.withOpacity(0.5);
    std::optional<Path> clip = std::nullopt;
  };
  // A clip that holds the corner of the damage whole but cuts through the part inside the panel.
  Path cutting = Path::rect({0, 0, 10, 10});
  cutting.addEllipse({30, 15, 14, 14});
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a panel over a backdrop",
       {{&back, {0, 0, 80, 60}, {0, 0, 80, 60}}, {&panel, {20, 10, 40, 30}, {1, 1, 39, 29}}}},
      {"a veil over a backdrop", {{&back, {0, 0, 80, 60}, {0, 0, 80, 60}}, {&veil, {20, 10, 40, 30}, {}}}},
      {"a backdrop over a panel",
       {{&panel, {20, 10, 40, 30}, {1, 1, 39, 29}}, {&back, {0, 0, 80, 60}, {0, 0, 80, 60}}}},
      {"a fill between",
       {{&back, {0, 0, 80, 60}, {0, 0, 80, 60}},
        {nullptr, {25, 15, 10, 10}, {}},
        {&panel, {20, 10, 40, 30}, {1, 1, 39, 29}}}},
      {"off the pixel grid", {{&back, {0, 0, 80, 60}, {0, 0, 80, 60}}, {&panel, {20.5, 10, 40, 30}, {1, 1, 39, 29}}}},
      {"an opaque fill over all of the damage",
       {{&back, {0, 0, 80, 60}, {0, 0, 80, 60}}, {nullptr, {0, 0, 60, 40}, {}, red}, {&veil, {20, 10, 40, 30}, {}}}},
      {"an opaque fill over part of it",
       {{&back, {0, 0, 80, 60}, {0, 0, 80, 60}}, {nullptr, {20, 10, 40, 30}, {}, red}}},
      {"an opaque fill just short of it",
       {{&back, {0, 0, 80, 60}, {0, 0, 80, 60}}, {nullptr, {0.5, 0, 60, 40}, {}, red}}},
      {"an opaque fill over all of the damage, under a clip that cuts part of it",
       {{&back, {0, 0, 80, 60}, {0, 0, 80, 60}},
        {nullptr, {}, {}, red, cutting},
        {nullptr, {0, 0, 60, 40}, {}, red}}},
      {"an opaque fill over part of the damage, under a clip that holds that part",
       {{&back, {0, 0, 80, 60}, {0, 0, 80, 60}},
        {nullptr, {}, {}, red, Path::rect({18, 8, 50, 30})},
        {nullptr, {20, 10, 40, 30}, {}, red}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto paintUnder = [&](bool kept) {
      std::vector<std::uint32_t> pixels(80 * 60, 0);
      cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                     CAIRO_FORMAT_ARGB32, 80, 60, 80 * 4);
      cairo_t* cr = cairo_create(surface);
      cairo_rectangle(cr, 22, 12, 30, 20);  // damage inside the panel
      cairo_rectangle(cr, 0, 0, 8, 8);      // and in a corner of the backdrop
      cairo_clip(cr);
      {
        CairoPainter painter(cr, *text_);
        for (const Step& s : c.steps) {
          if (s.clip) {
            painter.clip(*s.clip);
          } else if (!s.image) {
            painter.fill(Path::rect(s.frame), s.fill);
          } else if (kept) {
            painter.drawKeptImage(*s.image, s.frame, s.opaque);
          } else {
            painter.drawImage(*s.image, s.frame);
          }
        }
      }
      cairo_destroy(cr);
      cairo_surface_finish(surface);
      cairo_surface_destroy(surface);
      return pixels;
    };
    EXPECT_EQ(paintUnder(true), paintUnder(false));
  }
}

TEST_F(CairoPainterTest, LayerOpacityAppliesToTheGroupAsAWhole) {
  Image img = render({30, 10}, [](Painter& p) {
    p.beginLayer({0.5, std::nullopt});
    p.fill(Path::rect({0, 0, 20, 10}), red);
    p.fill(Path::rect({10, 0, 20, 10}), red);
    p.endLayer();
  });
  expectColor(img, 5, 5, red.withOpacity(0.5));
  expectColor(img, 15, 5, red.withOpacity(0.5));  // the overlap is not darker
}

TEST_F(CairoPainterTest, ShadowsAreBlurredOffsetCopiesUnderTheContent) {
  Image img = render({60, 60}, [](Painter& p) {
    p.beginLayer({1, Shadow{Color::black().withOpacity(0.8), 4, {0, 10}}});
    p.fill(Path::rect({20, 10, 20, 20}), red);
    p.endLayer();
  });
  expectColor(img, 30, 20, red);                                    // the content itself
  expectColor(img, 30, 33, Color::black().withOpacity(0.8), 0.02);  // well inside the shadow
  double edge = img.pixel(30, 40).opacity;                          // the shadow's offset edge: half way
  EXPECT_GT(edge, 0.25);
  EXPECT_LT(edge, 0.55);
  expectColor(img, 30, 48, Color::clear(), 0.01);  // beyond the blur
  expectColor(img, 10, 20, Color::clear(), 0.01);
}

TEST_F(CairoPainterTest, ShadowsFollowTheScale) {
  auto draw = [](Painter& p) {
    p.beginLayer({1, Shadow{Color::black(), 4, {0, 10}}});
    p.fill(Path::rect({20, 10, 20, 20}), red);
    p.endLayer();
  };
  Image one = render({60, 60}, draw, 1);
  Image two = render({60, 60}, draw, 2);
  for (int y : {36, 40, 44}) EXPECT_NEAR(two.pixel(60, 2 * y).opacity, one.pixel(30, y).opacity, 0.08) << y;
}

// A layer opened inside another records into the outer layer's unbounded recording: compositing it must
// still land, whatever the pair, at any scale, and a clip inside the outer layer still bounds it.
TEST_F(CairoPainterTest, NestedLayersCompositeIntoTheLayerAroundThem) {
  const LayerStyle half{0.5, std::nullopt};
  const LayerStyle shadowed{1, Shadow{Color::black(), 2, {0, 8}}};
  struct Case {
    const char* name;
    LayerStyle outer, inner;
    double opacity;  // of the red square, above where its shadow falls
    bool shadow;     // whether a dark shadow shows below the square
  };
  const Case cases[] = {
      {"opacity in opacity", half, half, 0.25, false},
      {"shadow in opacity", half, shadowed, 0.5, true},
      {"opacity in shadow", shadowed, half, 0.5, true},
      {"shadow in shadow", shadowed, shadowed, 1, true},
  };
  for (const Case& c : cases) {
    for (auto [scale, clipped] : {std::pair{1.0, false}, {2.0, false}, {2.0, true}}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale) + (clipped ? ", clipped" : ""));
      Image img = render(
          {60, 60},
          [&](Painter& p) {
            p.beginLayer(c.outer);
            p.save();
            if (clipped) p.clip(Path::rect({0, 0, 41, 60}));
            p.beginLayer(c.inner);
            p.fill(Path::rect({10, 10, 30, 30}), red);
            p.fill(Path::rect({42, 20, 6, 6}), red);
            p.endLayer();
            p.restore();
            p.endLayer();
          },
          scale);
      auto at = [&](double x, double y) { return img.pixel(int(x * scale), int(y * scale)); };
      EXPECT_NEAR(at(25, 13).opacity, c.opacity, 0.03);
      EXPECT_NEAR(at(25, 13).red, 1, 0.03);
      if (c.shadow) {
        EXPECT_GT(at(25, 44).opacity, 0.2);  // the shadow below the square
        EXPECT_LT(at(25, 44).red, 0.1);
      }
      EXPECT_EQ(at(45, 23).opacity > 0, !clipped);  // the small square shows unless clipped away
    }
  }
}

TEST_F(CairoPainterTest, ASingularTransformHidesDrawingUntilRestore) {
  Image img = render({20, 20}, [](Painter& p) {
    p.save();
    p.scale(0, 1);
    p.fill(Path::rect({0, 0, 20, 20}), red);
    p.restore();
    p.fill(Path::rect({0, 0, 5, 5}), blue);
    Path bad;
    bad.moveTo({NAN, 0});
    bad.lineTo({10, 10});
    p.fill(bad, red);
  });
  expectColor(img, 2, 2, blue);
  expectColor(img, 10, 10, Color::clear());
}

TEST_F(CairoPainterTest, UnbalancedCallsAreIgnoredAndOpenLayersClosed) {
  Image img = render({20, 20}, [](Painter& p) {
    p.restore();
    p.endLayer();
    p.beginLayer({0.5, std::nullopt});
    p.save();
    p.translate(10, 0);
    p.fill(Path::rect({0, 0, 5, 5}), red);
    p.restore();
    p.endLayer();
    p.endLayer();
    p.beginLayer({});
    p.fill(Path::rect({0, 10, 5, 5}), blue);  // left open: still composited
  });
  expectColor(img, 12, 2, red.withOpacity(0.5));
  expectColor(img, 2, 12, blue);
}

TEST_F(CairoPainterTest, TextDrawsInsideItsLayoutBox) {
  TextStyle style;
  style.font = Font::monospaced(20, FontWeight::bold);
  TextLayout layout = text_->layout("HH", style);
  Point origin{10, 5};
  for (Paint paint :
       {Paint{red}, Paint{LinearGradient{Gradient::evenly({red, blue}), UnitPoint::leading, UnitPoint::trailing}}}) {
    Image img = render({80, 40}, [&](Painter& p) { p.drawText(layout, origin, paint); });
    int inside = 0, outside = 0;
    Rect box(origin, layout.size);
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        if (img.pixel(x, y).opacity < 0.5) continue;
        (box.contains({x + 0.5, y + 0.5}) ? inside : outside)++;
      }
    }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
  }
}

// A text painted into an image whose pixel 0 lies elsewhere (a cached subtree's image, copied back into the
// window later) gives the window's pixels, moved by that many whole pixels: even where its origin falls within
// cairo's precision of a half pixel, so that the rounding of its glyphs to whole pixels is decided by the text's
// place alone, not by floating-point noise that depends on the image's offset.
TEST_F(CairoPainterTest, TextPaintedAtAnotherWholePixelOffsetGivesTheSamePixels) {
  TextStyle style;
  style.font = Font::system(7, FontWeight::semibold);
  const TextLayout layout = text_->layout("GUITAR", style);
  constexpr int kHeight = 12;
  // The text painted from device (x0, y0) at `scale`, into an image whose pixel 0 lies `shift` pixels right.
  auto paint = [&](double scale, double x0, double y0, int shift) {
    return render({x0 - shift + 60, y0 + kHeight}, [&](Painter& p) {
      p.translate(x0 - shift, y0);
      p.scale(scale, scale);
      p.drawText(layout, {0, 0}, Color::white());
    });
  };
  int compared = 0;
  for (double scale : {0.77, 0.7234888203161669, 1.5, 1.0 / 3}) {
    for (double x0 : {544.50069140624998, 544.5, 544.4995, 300.49987, 700.5002, 1023.5004}) {
      for (double y0 : {419.8086572265625, 419.5004, 419.49962}) {
        const Image window = paint(scale, x0, y0, 0);
        for (int shift : {14, 1, 300, 530}) {
          if (shift > x0 - 1) continue;
          const Image image = paint(scale, x0, y0, shift);
          SCOPED_TRACE(::testing::Message()
                       << "scale " << scale << ", origin " << x0 << "," << y0 << ", " << shift << " pixels left");
          int differ = 0;
          for (int y = int(y0) - 2; y < int(y0) + kHeight; ++y) {
            for (int x = int(x0) - 2; x < int(x0) + 50; ++x) {
              differ += window.pixels[std::size_t(y * window.width + x)] !=
                        image.pixels[std::size_t(y * image.width + x - shift)];
            }
          }
          EXPECT_EQ(differ, 0);
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 0);
}

TEST_F(CairoPainterTest, ImagesScaleIntoTheirFrame) {
  Image two;
  two.width = 2;
  two.height = 1;
  two.pixels = {0xffff0000u, 0xff0000ffu};
  Image img = render({30, 20}, [&](Painter& p) { p.drawImage(two, {10, 0, 20, 10}, 1); });
  expectColor(img, 12, 5, red);
  expectColor(img, 27, 5, blue);
  expectColor(img, 5, 5, Color::clear());
  expectColor(img, 20, 15, Color::clear());
}

TEST_F(CairoPainterTest, PngRoundTrip) {
  Image img = render({8, 4}, [](Painter& p) {
    p.fill(Path::rect({0, 0, 4, 4}), red.withOpacity(0.5));
    p.fill(Path::rect({4, 0, 4, 4}), blue);
  });
  std::filesystem::path file = std::filesystem::temp_directory_path() / "k72-cairo-painter-test.png";
  ASSERT_TRUE(img.writePng(file.string()));
  std::optional<Image> back = Image::loadPng(file.string());
  std::filesystem::remove(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, img);
  EXPECT_FALSE(Image::loadPng("/nonexistent/nothing.png"));
  EXPECT_FALSE(img.writePng("/nonexistent/dir/out.png"));
}

}  // namespace

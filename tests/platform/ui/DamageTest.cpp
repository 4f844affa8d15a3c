// Frames painted only where they changed: each change paints a small damaged area, and the frame kept from
// before plus that area always equals the frame painted whole.
#include "platform/ui/Damage.h"
#include "platform/ui/FrameRenderer.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/Timeline.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

struct Model {
  double angle = 0;
  std::string label = "GAIN";
  double cardOpacity = 1;
  bool showDot = true;
  double shift = 0;
};

// A dial with a needle, a shadowed card with a label, a dot, over a gradient backdrop.
struct Panel {
  std::shared_ptr<Model> m;
  View body() const {
    View dial =
        ZStack({Circle().fill(Color::gray(0.3)),
                Capsule().fill(Color::white()).frame(4, 30).offset(0, -15).rotationEffect(Angle::ofRadians(m->angle))})
            .frame(80, 80);
    View card = Text(m->label)
                    .padding(12)
                    .background(RoundedRectangle(8).fill(Color::gray(0.8)))
                    .shadow(Color::black().withOpacity(0.5), 6, 0, 3)
                    .opacity(m->cardOpacity);
    View dot = m->showDot ? View(Circle().fill(Color::rgb(1, 0, 0)).frame(16, 16)) : View();
    RadialGradient glow{
        Gradient{{{Color::gray(0.25), 0}, {Color::gray(0.05), 1}}}, {0.5, 0.5}, 0, 300, GradientSpace::unit};
    // Fixed cells, so that a change in one leaves the others where they are.
    return HStack({.spacing = 30}, {dial, card.offset(m->shift, 0).frame(140, 80), ZStack({dot}).frame(30, 30)})
        .frame({.maxWidth = kInfinity, .maxHeight = kInfinity})
        .background(glow);
  }
};

double area(const std::vector<Rect>& rects) {
  double a = 0;
  for (const Rect& r : rects) a += r.width() * r.height();
  return a;
}

// The largest difference of any channel between two frames, in 1/255 steps.
int largestDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift : {0, 8, 16, 24}) {
      int d = std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF));
      worst = std::max(worst, d);
    }
  }
  return worst;
}

TEST(Damage, ChangedAreasArePaintedAgainAndTheFrameMatchesAWholePainting) {
  auto m = std::make_shared<Model>();
  const Size window{400, 200};
  Harness h(Panel{m}, window);
  FrameRenderer renderer(h.measurer());
  renderer.render(h.runtime(), 2);
  ASSERT_EQ(renderer.damage().size(), 1u);  // the first frame is painted whole
  EXPECT_EQ(renderer.damage()[0], Rect({0, 0}, window));

  renderer.render(h.runtime(), 2);
  EXPECT_TRUE(renderer.damage().empty());  // nothing changed, nothing painted

  struct Case {
    const char* name;
    std::function<void(Model&)> change;
    double largestArea;  // of the damage, in square points
  };
  const Case cases[] = {
      {"the needle turns", [](Model& x) { x.angle = 0.8; }, 90 * 90},
      {"the label changes", [](Model& x) { x.label = "LEVEL"; }, 150 * 100},
      {"the card fades", [](Model& x) { x.cardOpacity = 0.4; }, 150 * 100},
      {"the dot goes", [](Model& x) { x.showDot = false; }, 30 * 30},
      {"the card moves", [](Model& x) { x.shift = 12; }, 170 * 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(*m);
    h.runtime().invalidate();
    const Image& kept = renderer.render(h.runtime(), 2);
    EXPECT_FALSE(renderer.damage().empty());
    EXPECT_LT(area(renderer.damage()), c.largestArea);
    EXPECT_LE(largestDifference(kept, h.render(2)), 1);
  }

  // Painted whole again, what did not change since the last frame comes from images kept of it.
  renderer.reset();
  const Image& whole = renderer.render(h.runtime(), 2);
  EXPECT_GT(renderer.cachedLayers(), 0u);
  EXPECT_LE(largestDifference(whole, h.render(2)), 1);
  m->angle = 1.6;  // and a change inside a kept image shows
  h.runtime().invalidate();
  renderer.reset();
  EXPECT_LE(largestDifference(renderer.render(h.runtime(), 2), h.render(2)), 1);
}

// A radial gradient is worked out pixel by pixel: behind a view that ticks (the chassis glow behind the scope)
// it is drawn from its image, and the frames stay those painted whole.
TEST(Damage, ARadialGlowBehindATickingViewIsKeptAsAnImage) {
  RadialGradient glow{
      Gradient{{{Color::gray(0.25), 0}, {Color::gray(0.05), 1}}}, {0.5, -0.1}, 0, 600, GradientSpace::unit};
  View ticking = TimelineView(TimelineSchedule::periodic(0, 1.0 / 30), [](const TimelineContext& t) {
    return Rectangle().fill(Color::white()).frame(10, 40).offset(std::fmod(t.time * 300, 200) - 100, 0);
  });
  Harness h(ZStack({View(Color::gray(0.05)).overlay(View(glow)), ticking}), {300, 200});
  FrameRenderer renderer(h.measurer());
  renderer.render(h.runtime(), 2);
  for (int i = 0; i < 3; ++i) {
    h.clock().advance(1.0 / 30);
    const Image& kept = renderer.render(h.runtime(), 2);
    EXPECT_FALSE(renderer.damage().empty());
    EXPECT_LE(largestDifference(kept, h.render(2)), 1);
  }
  EXPECT_GE(renderer.cachedLayers(), 1u);
}

// Views that stay the same but are painted in another order: where they overlap, what covers what changed, so
// those areas are painted again, and the large backdrop that kept its place is not.
TEST(Damage, ViewsPaintedInAnotherOrderAreDamagedWhereTheyOverlap) {
  auto order = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"red", "green", "blue"});
  struct Cards {
    std::shared_ptr<std::vector<std::string>> order;
    View body() const {
      std::vector<View> cards;
      for (const std::string& name : *order) {
        const double at = name == "red" ? 0 : name == "green" ? 30 : 60;
        const Color color = name == "red"     ? Color::rgb(1, 0, 0)
                            : name == "green" ? Color::rgb(0, 1, 0)
                                              : Color::rgb(0, 0, 1);
        cards.push_back(Fill(color).frame(60, 60).offset(at, at).id(name));
      }
      return ZStack(cards, Alignment::topLeading())
          .frame({.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::topLeading()})
          .padding(20)
          .background(Color::gray(0.2));
    }
  };
  Harness h(Cards{order}, {400, 300});
  FrameRenderer renderer(h.measurer());
  renderer.render(h.runtime(), 2);
  struct Case {
    const char* name;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"two swap", {"green", "red", "blue"}},
      {"the bottom one to the top", {"red", "blue", "green"}},
      {"all reversed", {"blue", "red", "green"}},
      {"back to the first order", {"red", "green", "blue"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *order = c.order;
    h.runtime().invalidate();
    const Image& kept = renderer.render(h.runtime(), 2);
    EXPECT_FALSE(renderer.damage().empty());
    EXPECT_LT(area(renderer.damage()), 160.0 * 160.0) << "the backdrop kept its place";
    EXPECT_LE(largestDifference(kept, h.render(2)), 1);
  }
}

// A backdrop of a shade read at each build, in a component of its own.
struct Backdrop {
  std::shared_ptr<double> shade;
  double width;
  View body() const { return View(Color::gray(*shade)).frame(width, 40); }
};

// Texts in a subtree kept as an image land on the pixels they land on painted straight into the window, even
// where the window places their origins within a hair of a half pixel (a face fitted at an odd scale).
TEST(Damage, TextsInAKeptImageLandOnThePixelsOfAWholePainting) {
  struct Case {
    double left;   // where the kept subtree begins in the window (its image's pixel 0 lies a pixel before)
    double x;      // where a text's origin lies in the window, near a half pixel
    double scale;  // the text's
  };
  const Case cases[] = {{301, 544.4995, 0.7234888203161669},
                        {301, 700.5002, 0.7234888203161669},
                        {531, 700.5002, 0.7234888203161669},
                        {15, 1023.5004, 0.77},
                        {531, 1023.5004, 1.0 / 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.left << ", at " << c.x << ", scale " << c.scale);
    auto shade = std::make_shared<double>(0.1);
    View canvas = Canvas([c](GraphicsContext& gc) {
      // Enough drawing to be worth an image.
      for (int i = 0; i < 10; ++i) gc.fill(Path::rect({4.0 * i, 0, 4, gc.size().height}), Color::gray(0.2 + 0.02 * i));
      TextStyle style;
      style.font = Font::system(7, FontWeight::semibold);
      gc.painter().translate(c.x - c.left, 20.5);
      gc.painter().scale(c.scale, c.scale);
      gc.painter().drawText(gc.measurer().layout("GUITAR", style), {0, 0}, Color::white());
    });
    Harness h(HStack({.spacing = 0}, {Backdrop{shade, c.left}, canvas}), {c.x + 60, 40});
    FrameRenderer renderer(h.measurer());
    renderer.render(h.runtime(), 1);
    renderer.render(h.runtime(), 1);
    // With the backdrop changed and the frame painted whole again, the canvas (and not the whole window, which
    // changed) comes from an image of its own.
    *shade = 0.15;
    h.runtime().invalidate();
    renderer.reset();
    const Image& kept = renderer.render(h.runtime(), 1);
    EXPECT_GT(renderer.cachedLayers(), 0u);
    EXPECT_LE(largestDifference(kept, h.render(1)), 1);
  }
}

// A canvas that counts its drawings (into the scene's fingerprints or into pixels), in a component of its own, so
// that an update elsewhere reuses it.
struct Quiet {
  std::shared_ptr<int> draws;
  std::shared_ptr<double> shade;
  View body() const {
    return Canvas([draws = draws, shade = *shade](GraphicsContext& gc) {
      ++*draws;
      gc.fill(Path::rect(Rect({0, 0}, gc.size())), Color::gray(shade));
    });
  }
};

TEST(Damage, WhileATimelineTicksAViewThatDidNotChangeIsNeitherFingerprintedNorPaintedAgain) {
  auto draws = std::make_shared<int>(0);
  auto shade = std::make_shared<double>(0.3);
  View ticker = TimelineView(TimelineSchedule::periodic(0, 1.0 / 30), [](const TimelineContext& t) {
    return Text("t " + std::to_string(std::lround(t.time * 30)));
  });
  Harness h(VStack({ticker.frame(200, 40), View(Quiet{draws, shade}).frame(200, 100)}), {200, 140});
  FrameRenderer renderer(h.measurer());
  renderer.render(h.runtime(), 1);
  renderer.render(h.runtime(), 1);
  const int settled = *draws;
  int changed = 0;
  for (int i = 0; i < 30; ++i) {
    h.advance(1.0 / 30);
    renderer.render(h.runtime(), 1);
    if (!renderer.damage().empty()) ++changed;
  }
  EXPECT_GE(changed, 25) << "the timeline's text changed in most frames";
  EXPECT_EQ(*draws, settled) << "the canvas was drawn again while only the timeline changed";
  EXPECT_LE(largestDifference(renderer.image(), h.render(1)), 1);

  // Its own change shows.
  *shade = 0.7;
  h.runtime().invalidate();
  EXPECT_LE(largestDifference(renderer.render(h.runtime(), 1), h.render(1)), 1);
  EXPECT_GT(*draws, settled);
}

TEST(Damage, APlayheadMovingOverAPlotDamagesOnlyWhereItWasAndIs) {
  // One canvas: a plot of bars and a playhead that shows only while it runs.
  auto head = std::make_shared<std::optional<double>>(40.0);
  Harness h(Canvas([head](GraphicsContext& gc) {
              gc.fill(Path::rect(Rect({0, 0}, gc.size())), Color::gray(0.1));
              for (int i = 0; i < 20; ++i)
                gc.fill(Path::rect({10.0 + 18 * i, 150.0 - 6 * i, 8, 6.0 * i}), Color::gray(0.6));
              if (*head) gc.fill(Path::rect({**head, 0, 2, 160}), Color::rgb(1, 0.8, 0.2));
            }),
            {380, 160});
  FrameRenderer renderer(h.measurer());
  renderer.render(h.runtime(), 2);
  struct Case {
    const char* name;
    std::optional<double> to;
  };
  const Case cases[] = {{"it moves", 120.0}, {"it goes", std::nullopt}, {"it comes back", 300.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *head = c.to;
    h.runtime().invalidate();
    const Image& kept = renderer.render(h.runtime(), 2);
    EXPECT_FALSE(renderer.damage().empty());
    EXPECT_LT(area(renderer.damage()), 2 * 6.0 * 162) << "two thin strips, not the plot";
    EXPECT_LE(largestDifference(kept, h.render(2)), 1);
  }
}

TEST(Damage, ManyBarsThatChangeDamageTheBoxAroundThemNotTheScaleBesideThem) {
  // A spectrum's plot: a scale of rules and labels, and 48 bars of which a run changes at once.
  auto heights = std::make_shared<std::vector<double>>(48, 20.0);
  Harness h(Canvas([heights](GraphicsContext& gc) {
              TextStyle small;
              small.font = Font::monospaced(7);
              for (int i = 0; i < 4; ++i) {
                gc.fill(Path::rect({30, 20.0 + 30 * i, 330, 1}), Color::gray(0.3));
                gc.drawText(std::to_string(-24 - 12 * i), small, Color::gray(0.6), {24, 20.0 + 30 * i},
                            UnitPoint::trailing);
              }
              for (std::size_t i = 0; i < heights->size(); ++i)
                gc.fill(Path::rect({30 + 7.0 * double(i), 140 - (*heights)[i], 5, (*heights)[i]}),
                        Color::rgb(0.9, 0.7, 0.3));
              for (int i = 0; i < 6; ++i)
                gc.drawText(std::to_string(50 << i), small, Color::gray(0.6), {40.0 + 60 * i, 152}, UnitPoint::center);
            }),
            {380, 160});
  FrameRenderer renderer(h.measurer());
  renderer.render(h.runtime(), 2);
  for (std::size_t i = 14; i < 34; ++i) (*heights)[i] = 40 + double(i % 5) * 10;
  h.runtime().invalidate();
  const Image& kept = renderer.render(h.runtime(), 2);
  ASSERT_FALSE(renderer.damage().empty());
  for (const Rect& r : renderer.damage()) {
    EXPECT_GE(r.minX(), 30 + 7 * 14 - 2) << "the bars before the run and the scale's labels stand";
    EXPECT_LE(r.maxX(), 30 + 7 * 34 + 2) << "the bars after the run stand";
    EXPECT_LE(r.maxY(), 140 + 2) << "the frequencies under the bars stand";
  }
  EXPECT_LE(largestDifference(kept, h.render(2)), 1);
}

TEST(Damage, DrawingThatReachesPastAClipDamagesOnlyWhatTheClipShows) {
  // A playhead far taller than the rounded plot that clips it, in a window with room above and below.
  auto head = std::make_shared<double>(40.0);
  Harness h(Canvas([head](GraphicsContext& gc) {
              gc.fill(Path::rect(Rect({0, 0}, gc.size())), Color::gray(0.1));
              gc.fill(Path::rect({*head, -400, 2, 1000}), Color::rgb(1, 0.8, 0.2));
            })
                .frame(380, 160)
                .clipShape(RoundedRectangle(12))
                .frame(400, 500),
            {400, 500});
  FrameRenderer renderer(h.measurer());
  renderer.render(h.runtime(), 2);
  *head = 200;
  h.runtime().invalidate();
  const Image& kept = renderer.render(h.runtime(), 2);
  ASSERT_FALSE(renderer.damage().empty());
  for (const Rect& r : renderer.damage()) {
    EXPECT_GE(r.minY(), 170 - 2) << "nothing above the plot";
    EXPECT_LE(r.maxY(), 330 + 2) << "nothing below the plot";
  }
  EXPECT_LE(largestDifference(kept, h.render(2)), 1);
}

TEST(Damage, ScenesTellWhichElementsReachAnArea) {
  Harness h(
      HStack({.spacing = 0}, {Fill(Color::white()).frame(50, 50).id("a"), Fill(Color::black()).frame(50, 50).id("b")}),
      {100, 50});
  ScenePainter recorder;
  h.runtime().paint(recorder);
  Scene scene = recorder.take();
  std::uint64_t a = h.find(Query::id("a")).key, b = h.find(Query::id("b")).key;
  EXPECT_TRUE(scene.touches(a, Rect(10, 10, 5, 5)));
  EXPECT_FALSE(scene.touches(b, Rect(10, 10, 5, 5)));
  EXPECT_TRUE(scene.touches(b, Rect(60, 10, 5, 5)));
  EXPECT_TRUE(scene.touches(12345, Rect(60, 10, 5, 5)));  // unknown: assumed to reach
}

TEST(Damage, ARecordingLikeTheOneBeforeItAllocatesNothing) {
  // A panel of rows, one of which changes colour every frame, recorded over the scene kept from the frame before
  // with the lists of the recording before: all that is new is the damage handed back.
  Scene scene;
  ScenePainter recorder(scene);
  std::vector<Path> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(Path::rect({0, 20.0 * i, 100, 18}));
  std::vector<Rect> damage;
  auto frame = [&](int n) {
    recorder.restart();
    recorder.beginElement(1);
    recorder.fill(Path(), Color::white());
    for (int i = 0; i < int(rows.size()); ++i) {
      recorder.beginElement(100 + std::uint64_t(i));
      recorder.fill(rows[std::size_t(i)], i == 5 ? Color::gray(0.01 * n) : Color::black());
      recorder.endElement();
    }
    recorder.endElement();
    damage = recorder.finish();
  };
  for (int n = 0; n < 3; ++n) frame(n);
  k72test::AllocationCounter counter;
  frame(3);
  const std::uint64_t allocations = counter.count();
  ASSERT_FALSE(damage.empty());
  for (const Rect& r : damage) {
    EXPECT_NEAR(r.minY(), 100 - 1, 1e-9);  // the changed row, with a pixel for antialiasing
    EXPECT_NEAR(r.height(), 18 + 2, 1e-9);
  }
  EXPECT_LE(allocations, damage.size());
}

}  // namespace
}  // namespace ui

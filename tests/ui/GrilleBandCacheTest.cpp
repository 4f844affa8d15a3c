// The speaker grille behind a ticking scope: kept as an image between ticks, drawn again when its size or the
// scale changes, and the frames it gives the same as frames painted from nothing.
#include "platform/ui/FrameRenderer.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/RecordingPainter.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/Timeline.h"
#include "platform/ui/internal/Element.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/main/GrilleBand.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace k72test {
namespace {

using namespace ui;

// A bar moving across a grille on a 1/30 s timeline, as the desk scope draws its bars over the grille.
View scopeOverGrille() {
  return ZStack(
      {View(k72::Palette::chassis), TimelineView(TimelineSchedule::periodic(0, 1.0 / 30), [](const TimelineContext& t) {
                                      double x = std::fmod(t.time * 90, 500);
                                      return View(Rectangle().fill(k72::Palette::accent).frame(12, 60))
                                          .offset(x - 250, 0)
                                          .frame({.maxWidth = kInfinity, .maxHeight = kInfinity});
                                    }).background(k72::GrilleBand{}.opacity(0.55))});
}

// The largest difference of one channel between two images of the same size.
int largestDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      most = std::max(most, std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF)));
  return most;
}

// The frame the harness's views give, painted from nothing without any image kept.
Image paintedFromNothing(Harness& h, double scale) {
  FrameRenderer fresh(h.measurer());
  fresh.setCachesLayers(false);
  return fresh.render(h.runtime(), scale);
}

TEST(GrilleBandCache, KeptBetweenTicksAndDrawnAgainOnSizeOrScaleChange) {
  Harness h(scopeOverGrille(), {600, 112});
  FrameRenderer renderer(h.measurer());
  struct Step {
    const char* what;
    Size size;
    double scale;
  };
  const Step steps[] = {
      {"first size at 2x", {600, 112}, 2},
      {"wider", {760, 112}, 2},
      {"taller", {760, 140}, 2},
      {"same size at 1x", {760, 140}, 1},
      {"fractional scale", {760, 140}, 1.5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    h.resize(s.size);
    renderer.render(h.runtime(), s.scale);
    // A tick after the grille has stayed the same for a frame: it is drawn from its image.
    for (int i = 0; i < 3; ++i) {
      h.clock().advance(0.04);
      renderer.render(h.runtime(), s.scale);
      EXPECT_FALSE(renderer.damage().empty());
    }
    EXPECT_GE(renderer.cachedLayers(), 1u);
    // The frame is the one painted from nothing: no image kept from another size or scale is drawn stretched.
    EXPECT_LE(largestDifference(renderer.image(), paintedFromNothing(h, s.scale)), 2);
  }
}

TEST(GrilleBandCache, EveryLineStrokedOnce) {
  // The lines go out in several strokes; together they are the two families, each line once.
  Harness h(View(k72::GrilleBand{}), {300, 24});
  RecordingPainter rec = h.record();
  int rising = 0, falling = 0;
  for (const auto& op : rec.ofKind(RecordingPainter::Kind::stroke)) {
    for (const auto& e : op.path.elements()) {
      if (e.verb != Path::Verb::move) continue;
      (e.points[0].y > 12 ? rising : falling)++;
    }
  }
  auto starts = [](const Path& p) {
    return int(std::count_if(p.elements().begin(), p.elements().end(),
                             [](const Path::Element& e) { return e.verb == Path::Verb::move; }));
  };
  EXPECT_EQ(rising, starts(k72::GrilleBand::risingLines(300, 24)));
  EXPECT_EQ(falling, starts(k72::GrilleBand::fallingLines(300, 24)));
}

}  // namespace
}  // namespace k72test

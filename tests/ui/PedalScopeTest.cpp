// The pedal scope: knob reading, the compressor's curve and caption, the shaper's harmonics and traces, the
// chorus's rate, the delay's taps and playhead, the reverb's room and tail, hostile knobs, the paused timeline
// and a gallery page.
#include "src/ui/faces/PedalScope.h"

#include "platform/ui/RecordingPainter.h"
#include "platform/ui/UI.h"
#include "src/ui/kit/Palette.h"
#include "tests/support/GalleryPage.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace k72 {
namespace {

using namespace ui;
using Kind = RecordingPainter::Kind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

PedalConfig pedalOf(PedalKind kind, bool on, std::vector<double> knobs) { return {kind, on, std::move(knobs)}; }

// Draws scenes straight into a recording painter, with the runtime of a bare harness laying out the texts.
class ScopeDrawing : public ::testing::Test {
 protected:
  RecordingPainter draw(PedalKind kind, const PedalConfig& pedal, Size size, double t = 1000) {
    RecordingPainter rec;
    GraphicsContext gc(rec, harness.runtime(), size);
    PedalScope::draw(gc, size, kind, pedal, t);
    EXPECT_TRUE(rec.balanced());
    return rec;
  }

  static std::vector<RecordingPainter::Op> strokesIn(const RecordingPainter& rec, const Color& color) {
    std::vector<RecordingPainter::Op> out;
    for (const auto& op : rec.ofKind(Kind::stroke)) {
      const Color* c = std::get_if<Color>(&op.paint);
      if (c && *c == color) out.push_back(op);
    }
    return out;
  }

  static std::vector<RecordingPainter::Op> shadowedLayers(const RecordingPainter& rec) {
    std::vector<RecordingPainter::Op> out;
    for (const auto& op : rec.ofKind(Kind::beginLayer))
      if (op.layer.shadow) out.push_back(op);
    return out;
  }

  static std::optional<Color> textColor(const RecordingPainter& rec, const std::string& text) {
    for (const auto& op : rec.ofKind(Kind::text))
      if (op.text.text == text) return std::get<Color>(op.paint);
    return std::nullopt;
  }

  Harness harness{View(Color::clear()), {10, 10}};
};

TEST(PedalScopeKnobs, MissingKnobsFallBackAndShownValuesStayInRange) {
  struct Row {
    PedalConfig pedal;
    int index;
    double read;
  };
  const Row rows[] = {
      {pedalOf(PedalKind::delay, true, {0.9}), 0, 0.9},          // stored
      {pedalOf(PedalKind::delay, true, {0.9}), 1, 0.45},         // an older rig: the kind's default
      {pedalOf(PedalKind::comp, true, {0.2, 0.3}), 2, 0.5},      // beyond the defaults too
      {pedalOf(PedalKind::delay, true, {kNaN}), 0, 0.4},         // not a number: the default
      {pedalOf(PedalKind::delay, true, {-kInf}), 0, 0.4},        // infinite: the default
      {pedalOf(PedalKind::delay, true, {-0.417, 1.103}), 0, 0},  // clamped
      {pedalOf(PedalKind::delay, true, {-0.417, 1.103}), 1, 1},
      {pedalOf(PedalKind::reverb, false, {0, 0, 0, 0}), 4, 0.5},  // the room type has no label but a default
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_DOUBLE_EQ(PedalScope::knob(r.pedal, r.index), r.read);
  }
}

TEST_F(ScopeDrawing, CompressorDefaultsCaptionTheirThresholdAndCurveThroughTheKnee) {
  // SUSTAIN 0.5 puts the threshold at −25 dB; LEVEL 0.7 gives 6.6 dB of makeup.
  const double threshold = -15 - 20 * 0.5;
  EXPECT_EQ(PedalScope::compressorCaption(threshold), "THRESHOLD -25 DB · 10:1");
  EXPECT_DOUBLE_EQ(PedalScope::compressorCurve(threshold, threshold), threshold - 0.675);
  EXPECT_DOUBLE_EQ(PedalScope::compressorCurve(-40, threshold), -40);       // below the knee: unity
  EXPECT_DOUBLE_EQ(PedalScope::compressorCurve(-5, threshold), -25 + 2.0);  // above it: 10:1
  // The knee joins both sides without a step.
  EXPECT_NEAR(PedalScope::compressorCurve(threshold - 3, threshold), threshold - 3, 1e-12);
  EXPECT_NEAR(PedalScope::compressorCurve(threshold + 3, threshold), threshold + 0.3, 1e-12);

  const Size size{300, 92};
  RecordingPainter rec = draw(PedalKind::comp, PedalConfig::defaults(PedalKind::comp, false), size);
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"THRESHOLD -25 DB · 10:1"});
  // The curve ends at 0 dB in: output −25 + 2.5 + 6.6 = −15.9 dB, so c = 44.1 / 60 up the height.
  const auto glow = strokesIn(rec, Palette::accentSoft);
  ASSERT_EQ(glow.size(), 1u);
  const auto& last = glow[0].path.elements().back();
  EXPECT_NEAR(last.points[0].x, 292, 1e-9);
  EXPECT_NEAR(last.points[0].y, 84 - (44.1 / 60) * 76, 1e-9);
  EXPECT_EQ(glow[0].path.elements().size(), 81u);
}

TEST_F(ScopeDrawing, CompressorTestDotRunsOnlyWhileOnAndRestsForTheLastFourTenths) {
  const Size size{300, 92};
  struct Row {
    bool on;
    double t;
    bool dot;
  };
  const Row rows[] = {
      {false, 1900.2, false},  // off: never
      {true, 1900.2, true},    // 0.2 s into the cycle
      {true, 1901.45, true},   // 1.45 s: near the bottom of its run
      {true, 1901.7, false},   // resting
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    RecordingPainter rec = draw(PedalKind::comp, pedalOf(PedalKind::comp, r.on, {}), size, r.t);
    // One glowing layer for the curve, one more for the dot.
    const auto layers = shadowedLayers(rec);
    EXPECT_EQ(layers.size(), r.dot ? 2u : 1u);
    if (r.dot) {
      EXPECT_DOUBLE_EQ(layers[1].layer.shadow->radius, 6);
    }
  }
}

TEST(PedalScopeShaper, HarmonicBarsOfTheDriveAndFuzzDefaults) {
  struct Row {
    PedalConfig pedal;
    std::array<double, 7> bars;
  };
  const Row rows[] = {
      {PedalConfig::defaults(PedalKind::drive), {66, 16.4, 46.2, 10.4, 32.1, 2.3, 19.4}},
      {pedalOf(PedalKind::fuzz, false, {0.5, 0.5, 0.6}), {66, 0, 50.2, 0, 42.7, 0, 37.5}},
      {pedalOf(PedalKind::fuzz, false, {0.9, 0.5, 0.6}), {66, 0, 50.2, 0, 42.7, 0, 37.5}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(rawValue(r.pedal.kind));
    const auto bars = PedalScope::harmonicBars(r.pedal, 92);
    for (std::size_t k = 0; k < 7; ++k) EXPECT_NEAR(bars[k], r.bars[k], 0.1) << "harmonic " << k + 1;
  }
}

TEST_F(ScopeDrawing, ShaperDrawsOnlyBarsAboveOnePointAndTheFuzzFlattensItsNegativeHalf) {
  const Size size{300, 92};
  auto barsDrawn = [](const RecordingPainter& rec) {
    int n = 0;
    for (const auto& op : rec.ofKind(Kind::fill))
      if (std::holds_alternative<LinearGradient>(op.paint)) ++n;
    return n;
  };
  EXPECT_EQ(barsDrawn(draw(PedalKind::drive, PedalConfig::defaults(PedalKind::drive), size)), 7);
  const PedalConfig fuzz = pedalOf(PedalKind::fuzz, false, {0.5, 0.5, 0.6});
  RecordingPainter rec = draw(PedalKind::fuzz, fuzz, size);
  EXPECT_EQ(barsDrawn(rec), 4);  // the even harmonics are more than 40 dB down
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"HARMONICS"});

  // Output trace: peaks at A above the centre line, flat at 0.86·A below it.
  const auto glow = strokesIn(rec, Palette::accentSoft);
  ASSERT_EQ(glow.size(), 1u);
  double top = 1e9, bottom = -1e9;
  for (const auto& e : glow[0].path.elements()) {
    top = std::min(top, e.points[0].y);
    bottom = std::max(bottom, e.points[0].y);
  }
  const double cy = 46, amplitude = (0.3 + 0.7 * 0.6) * (cy - 8);
  EXPECT_NEAR(top, cy - amplitude, 1e-9);
  EXPECT_NEAR(bottom, cy + 0.86 * amplitude, 1e-9);
}

TEST_F(ScopeDrawing, ShaperTracesStandStillWhileOffAndDriftWhileOn) {
  const Size size{300, 92};
  auto firstInputY = [&](bool on, double t) {
    RecordingPainter rec = draw(PedalKind::drive, pedalOf(PedalKind::drive, on, {}), size, t);
    return strokesIn(rec, Palette::accentDeep.withOpacity(0.4)).at(0).path.elements().front().points[0].y;
  };
  EXPECT_DOUBLE_EQ(firstInputY(false, 1000.3), 46);  // phase 0: the sine starts on the centre line
  EXPECT_DOUBLE_EQ(firstInputY(false, 1000.3), firstInputY(false, 1200.9));
  EXPECT_GT(std::abs(firstInputY(true, 1000.3) - 46), 1);
}

TEST(PedalScopeChorus, RateAndItsCaptionSwitchDecimalsAtOneHertz) {
  EXPECT_NEAR(PedalScope::chorusRate(PedalConfig::defaults(PedalKind::chorus)), 0.393, 0.001);
  EXPECT_NEAR(PedalScope::chorusRate(pedalOf(PedalKind::chorus, true, {1})), 5, 1e-12);
  EXPECT_NEAR(PedalScope::chorusRate(pedalOf(PedalKind::chorus, true, {0})), 0.1, 1e-12);
  struct Row {
    double hz;
    const char* caption;
  };
  const Row rows[] = {{0.3932, "0.39 HZ"}, {0.99, "0.99 HZ"}, {1.0, "1.0 HZ"}, {5.0, "5.0 HZ"}};
  for (const Row& r : rows) EXPECT_EQ(PedalScope::chorusCaption(r.hz), r.caption);
}

TEST_F(ScopeDrawing, ChorusCaptionDimsWhileOffAndItsBandFollowsBlend) {
  const Size size{300, 92};
  RecordingPainter off = draw(PedalKind::chorus, PedalConfig::defaults(PedalKind::chorus, false), size);
  RecordingPainter on = draw(PedalKind::chorus, PedalConfig::defaults(PedalKind::chorus, true), size);
  EXPECT_EQ(textColor(off, "0.39 HZ"), Palette::inkFaint);
  EXPECT_EQ(textColor(on, "0.39 HZ"), Palette::accentSoft);
  bool band = false;
  for (const auto& op : on.ofKind(Kind::fill))
    band = band || std::get<Color>(op.paint) == Palette::accent.withOpacity(0.06 + 0.12 * 0.5);
  EXPECT_TRUE(band);
}

TEST(PedalScopeDelay, TapsStopAtTheRightEdgeOrWhenTheyFade) {
  const double w = 300, h = 92;
  // Defaults: TIME 0.4 spaces the taps 0.196·W apart.
  auto taps = PedalScope::delayTaps(w, h, PedalConfig::defaults(PedalKind::delay));
  ASSERT_GE(taps.size(), 3u);
  EXPECT_DOUBLE_EQ(taps[0].x, 12);
  EXPECT_DOUBLE_EQ(taps[0].height, 0.95 * (h - 18));
  EXPECT_NEAR(taps[1].x - taps[0].x, 0.196 * w, 1e-9);
  EXPECT_NEAR(taps[1].height / taps[0].height, 0.3 + 0.65 * 0.35, 1e-12);   // MIX sets the first ratio
  EXPECT_NEAR(taps[2].height / taps[1].height, 0.25 + 0.68 * 0.45, 1e-12);  // REPEATS the later ones

  struct Row {
    const char* name;
    double w, h;
    std::vector<double> knobs;
    std::size_t taps;
  };
  const Row rows[] = {
      {"high repeats fill the row", 300, 92, {0.0, 1.0, 1.0}, 10},  // x = 12 + 30·i below 296
      {"low repeats stop early", 300, 92, {0.0, 0.0, 0.0}, 3},      // 70.3, 21.1, 5.3; 1.3 is too low
      {"no wider than 16", 16, 92, {0.4}, 0},
      {"too low", 300, 19.5, {0.4}, 0},  // 0.95·1.5 is not above 1.5
      {"just high enough", 300, 19.6, {0.4}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto got = PedalScope::delayTaps(r.w, r.h, pedalOf(PedalKind::delay, true, r.knobs));
    EXPECT_EQ(got.size(), r.taps);
    for (const auto& tap : got) {
      EXPECT_LT(tap.x, r.w - 4);
      EXPECT_GT(tap.height, 1.5);
    }
  }
}

TEST_F(ScopeDrawing, DelayPlayheadPassesATapPerDelayTimeAndIsGoneWhileOff) {
  const Size size{300, 92};
  const Color playhead = Palette::accentSoft.withOpacity(0.35);
  // TIME 0: 20 ms a tap. 0.022 s into the cycle the playhead stands at 1.1 taps: the dry tap and the first
  // echo glow, the later ones are dark.
  const PedalConfig on = pedalOf(PedalKind::delay, true, {0.0, 0.45, 0.35});
  const auto taps = PedalScope::delayTaps(size.width, size.height, on);
  const double cycle = double(taps.size()) * 0.02 + 0.35;
  RecordingPainter rec = draw(PedalKind::delay, on, size, 100 * cycle + 0.022);
  const auto lines = strokesIn(rec, playhead);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].path.elements()[0].points[0].x, 12 + 0.1 * 300 * 1.1, 1e-6);
  EXPECT_EQ(shadowedLayers(rec).size(), 2u);
  EXPECT_EQ(rec.ofKind(Kind::beginLayer).size(), taps.size());

  RecordingPainter off = draw(PedalKind::delay, pedalOf(PedalKind::delay, false, {0.0}), size, 100 * cycle + 0.022);
  EXPECT_TRUE(strokesIn(off, playhead).empty());
  EXPECT_TRUE(shadowedLayers(off).empty());
  // A scope too narrow for taps has the grid and the baseline only.
  RecordingPainter narrow = draw(PedalKind::delay, on, {16, 92});
  EXPECT_TRUE(narrow.ofKind(Kind::fill).empty());
  EXPECT_EQ(narrow.ofKind(Kind::stroke).size(), 2u);
}

TEST_F(ScopeDrawing, DelayTapsDrawTheSameOnceTheirGlowHasFaded) {
  // TIME 0: 20 ms a tap. A scope frame apart (1/30 s), taps long passed draw exactly as before, so that the
  // frame paints only the taps still fading; a tap just passed still changes from frame to frame.
  const Size size{300, 92};
  const PedalConfig on = pedalOf(PedalKind::delay, true, {0.0, 0.45, 0.35});
  const auto taps = PedalScope::delayTaps(size.width, size.height, on);
  ASSERT_GE(taps.size(), 3u);
  const double n = double(taps.size()), cycle = n * 0.02 + 0.35;
  auto fills = [&](double t) { return draw(PedalKind::delay, on, size, 100 * cycle + t).ofKind(Kind::fill); };
  struct Row {
    const char* name;
    double t;                 // into the cycle
    std::vector<bool> same;  // per tap, whether a frame later it draws the same
  };
  std::vector<Row> rows = {
      {"resting after the last tap", n * 0.02 + 0.2, std::vector<bool>(taps.size(), true)},
      {"the first echo just passed", 0.021, std::vector<bool>(taps.size(), true)},
  };
  // 1 ms past the first echo: a frame later the playhead stands past the second echo. The dry tap and the
  // first echo fade, the second lights; the later ones stay dark.
  rows[1].same[0] = rows[1].same[1] = rows[1].same[2] = false;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto now = fills(r.t), next = fills(r.t + 1.0 / 30);
    ASSERT_EQ(now.size(), taps.size());
    ASSERT_EQ(next.size(), taps.size());
    for (std::size_t i = 0; i < taps.size(); ++i) EXPECT_EQ(now[i].paint == next[i].paint, bool(r.same[i])) << i;
  }
}

TEST(PedalScopeReverb, RoomFromTheFifthKnobHalvesAwayFromZero) {
  struct Row {
    double v;
    const char* room;
  };
  const Row rows[] = {{0.5, "PLATE"}, {0.25, "PLATE"}, {0.24, "ROOM"},  {0.75, "HALL"}, {-3, "ROOM"},
                      {1.7, "HALL"},  {1e300, "HALL"}, {kNaN, "PLATE"}, {kInf, "PLATE"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.v);
    EXPECT_STREQ(
        PedalScope::roomName(PedalScope::reverbRoom(pedalOf(PedalKind::reverb, true, {0.5, 0.6, 0.3, 0.35, r.v}))),
        r.room);
  }
  // A rig without the fifth knob reads the default room.
  EXPECT_STREQ(PedalScope::roomName(PedalScope::reverbRoom(pedalOf(PedalKind::reverb, true, {0.5}))), "PLATE");
}

TEST_F(ScopeDrawing, ReverbTailEndsWhereItFadesAndItsBarsWidenPast420) {
  // Defaults: T = 0.6·(8/0.6)^0.5 ≈ 2.19 s, shown over S ≈ 1.36 s; the tail fades below 0.02 before the edge.
  struct Row {
    double w;
    double pitch, width;
  };
  const Row rows[] = {{300, 3, 1}, {420, 3, 1}, {421, 5, 1.5}, {600, 5, 1.5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.w);
    RecordingPainter rec = draw(PedalKind::reverb, PedalConfig::defaults(PedalKind::reverb, false), {r.w, 92});
    std::vector<Rect> bars;
    for (const auto& op : rec.ofKind(Kind::fill))
      if (std::holds_alternative<LinearGradient>(op.paint)) bars.push_back(op.frame);
    ASSERT_GE(bars.size(), 2u);
    EXPECT_NEAR(bars[0].minX(), 16.8 + 5, 1e-9);  // PLATE's 12 ms pre-delay
    EXPECT_NEAR(bars[1].minX() - bars[0].minX(), r.pitch, 1e-9);
    EXPECT_NEAR(bars[0].width(), r.width, 1e-9);
    // The last bar stands where the amplitude is still 0.02 or more, short of the right edge.
    const double decay = 0.6 * std::pow(8 / 0.6, 0.5), span = 0.62 * decay;
    const double lastTau = (bars.back().minX() - 16.8) / (r.w - 16.8) * span;
    EXPECT_GE(std::pow(10.0, -3 * lastTau / decay), 0.02);
    EXPECT_LT(std::pow(10.0, -3 * (lastTau + r.pitch / (r.w - 16.8) * span) / decay), 0.02);
    EXPECT_LT(bars.back().maxX(), r.w - 4);
    EXPECT_EQ(textColor(rec, "PLATE"), Palette::inkFaint);
  }
}

TEST_F(ScopeDrawing, HostileKnobsAndSizesDrawInBoundedTime) {
  // Values a rig file can hold; the first pair once sent the delay's tap loop on for ever.
  const std::vector<std::vector<double>> hostile = {
      {-0.417, 1.103, 0.5, 0.5, 0.5},
      {kNaN, kNaN, kNaN, kNaN, kNaN},
      {kInf, -kInf, kInf, -kInf, kInf},
      {-1e308, 1e308, -1e308, 1e308, -1e308},
      {-5, 7, -5, 7, -5},
  };
  const PedalKind kinds[] = {PedalKind::comp,   PedalKind::drive, PedalKind::fuzz,
                             PedalKind::chorus, PedalKind::delay, PedalKind::reverb};
  const Size sizes[] = {{300, 92}, {1, 1}, {0, 0}, {kInf, 92}, {300, kNaN}};
  for (PedalKind kind : kinds) {
    for (const auto& knobs : hostile) {
      for (Size size : sizes) {
        SCOPED_TRACE(rawValue(kind));
        const PedalConfig pedal = pedalOf(kind, true, knobs);
        RecordingPainter rec = draw(kind, pedal, size, 12345.678);
        EXPECT_LT(rec.ops().size(), 2000u);
        if (kind == PedalKind::delay) {
          EXPECT_LE(PedalScope::delayTaps(size.width, size.height, pedal).size(), 11u);
        }
      }
    }
  }
}

TEST(PedalScopeView, TicksWhileOnAndHoldsStillWhileOff) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Harness h(View(PedalScope{PedalKind::chorus, PedalConfig::defaults(PedalKind::chorus, on)}).id("scope"), {300, 92});
    const double now = h.runtime().now();
    const auto wake = h.runtime().nextWakeTime();
    EXPECT_EQ(wake.has_value(), on);
    if (wake) {
      EXPECT_NEAR(*wake - now, PedalScope::kTick, 1e-9);
    }
    // The well behind, the hairline border on a rounded rectangle of radius 8.
    const auto rec = h.record();
    auto painted = [](const RecordingPainter::Op& op, const Color& c) {
      const Color* p = std::get_if<Color>(&op.paint);
      return p && *p == c;
    };
    bool well = false, border = false;
    for (const auto& op : rec.ofKind(Kind::fill)) well = well || painted(op, Palette::well);
    for (const auto& op : rec.ofKind(Kind::stroke))
      border = border || (painted(op, Palette::hairline) && std::abs(op.frame.width() - 300) < 1.5);
    EXPECT_TRUE(well);
    EXPECT_TRUE(border);
  }
}

// Every scene on and off, 92 points high, for a look by eye.
View scopeGallery() {
  const PedalKind kinds[] = {PedalKind::comp,   PedalKind::drive, PedalKind::fuzz,
                             PedalKind::chorus, PedalKind::delay, PedalKind::reverb};
  std::vector<View> rows;
  for (PedalKind kind : kinds) {
    std::vector<View> pair;
    for (bool on : {true, false})
      pair.push_back(View(PedalScope{kind, PedalConfig::defaults(kind, on)}).frame({.minHeight = 92, .maxHeight = 92}));
    rows.push_back(HStack({.spacing = 12}, pair));
  }
  // A roomy scope, wide enough for the reverb's wide bars.
  rows.push_back(View(PedalScope{PedalKind::reverb, PedalConfig::defaults(PedalKind::reverb, true)})
                     .frame({.minHeight = 140, .maxHeight = 140}));
  return VStack({.spacing = 12}, rows)
      .padding(12)
      .frame({.maxWidth = kInfinity, .maxHeight = kInfinity})
      .background(View(Palette::panel));
}

TEST(PedalScopeGallery, WritesEveryScene) {
  Harness h(scopeGallery(), {900, 880});
  // Dated as the face pages are: after the scenes' reference date, so the "on" column is caught mid-motion.
  h.clock().setDate(std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000)));
  h.advance(0.2);
  EXPECT_EQ(writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/pedal-scopes.png"), "");
  const Image image = h.render(2);
  // The panel shows around the scopes.
  const Color corner = image.pixel(4, 4);
  EXPECT_NEAR(corner.red, Palette::panel.red, 0.01);
  EXPECT_NEAR(corner.blue, Palette::panel.blue, 0.01);
}

}  // namespace
}  // namespace k72

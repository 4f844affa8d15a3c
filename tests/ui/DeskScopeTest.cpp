// The spectrum scope: the analysis frame (silence, a full-scale tone, sample rates, the loudest bin's
// frequency), the readouts' texts, the canvas at its sizes, and the desk scope reading the scope ring.
#include "src/audiounit/MeterBank.h"
#include "src/ui/main/DeskScope.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/WindowHost.h"
#include "src/audiounit/ScopeBank.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/main/GrilleBand.h"
#include "src/ui/main/ScopeMemory.h"
#include "tests/ui/PanelsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace k72test {
namespace {

using k72::DeskScope;
using k72::ScopeMemory;
using Samples = std::array<float, ScopeMemory::kSize>;
using Bars = std::array<float, ScopeMemory::kBands>;

Samples sine(double hz, double sampleRate, double amplitude = 1.0) {
  Samples s{};
  for (std::size_t n = 0; n < s.size(); ++n)
    s[n] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(n) / sampleRate));
  return s;
}

Samples noise(unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  Samples s{};
  for (float& x : s) x = d(gen);
  return s;
}

// The band whose bins hold `hz` at `sampleRate`.
int bandOf(double hz) { return int(std::floor(std::log(hz / 40) / std::log(400.0) * ScopeMemory::kBands)); }

void frames(ScopeMemory& m, const Samples& s, float sr, int count) {
  for (int i = 0; i < count; ++i) m.update(s, sr);
}

TEST(ScopeMemory, StartsEmptyWithTheWindowInPlace) {
  ScopeMemory m;
  ASSERT_TRUE(m.hasTransform());
  EXPECT_EQ(m.frame(), 0);
  EXPECT_EQ(m.outDB(), -120.0f);
  EXPECT_EQ(m.peakHz(), 0.0f);
  for (float b : m.bars()) EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(m.hann()[0], 0.0f);
  EXPECT_NEAR(m.hann()[2048], 1.0f, 1e-6);
  EXPECT_NEAR(m.hann()[4095], 0.0f, 1e-6);
}

TEST(ScopeMemory, SilenceDecaysTheBarsAndFallsThePeakMarkers) {
  ScopeMemory m;
  frames(m, noise(1), 48000, 1);
  const Bars lit = m.bars();
  const Bars peaked = m.peaks();
  ASSERT_GT(*std::min_element(lit.begin(), lit.end()), 0.3f);

  const Samples quiet{};
  m.update(quiet, 48000);
  for (std::size_t b = 0; b < lit.size(); ++b) {
    EXPECT_NEAR(m.bars()[b], 0.84f * lit[b], 1e-6) << "band " << b;
    EXPECT_NEAR(m.peaks()[b], peaked[b] - 0.01f, 1e-6) << "band " << b;
  }
  // Markers keep falling by 0.01 a frame until they are gone; the level and frequency of silence.
  frames(m, quiet, 48000, 200);
  for (float p : m.peaks()) EXPECT_LE(p, 0.005f);
  EXPECT_EQ(m.frame(), 202);
  EXPECT_NEAR(m.outDB(), -120.0f, 1e-4);
  EXPECT_EQ(DeskScope::outText(m.outDB()), "QUIET");
  EXPECT_EQ(DeskScope::peakText(m.peakHz()), "—");
}

TEST(ScopeMemory, SilenceComesToRestAndAQuietRingLeavesItThere) {
  ScopeMemory m;
  EXPECT_TRUE(m.atRest());
  frames(m, noise(2), 48000, 1);
  EXPECT_FALSE(m.atRest());
  // The bars fall to exactly nothing (not to the smallest float), the markers after them, within a few seconds.
  const Samples quiet{};
  frames(m, quiet, 48000, 120);
  EXPECT_TRUE(m.atRest());
  for (float b : m.bars()) EXPECT_EQ(b, 0.0f);
  // A ring too quiet to light anything is quiet; the faintest level that lights a band is not.
  k72::ScopeBank ring;
  Samples scratch{};
  EXPECT_TRUE(ScopeMemory::quiet(ring, scratch));
  const Samples faint = sine(1000, 48000, 2.3e-4);
  ring.write(faint.data(), std::int64_t(faint.size()), 48000);
  EXPECT_TRUE(ScopeMemory::quiet(ring, scratch));
  m.update(ring);
  EXPECT_TRUE(m.atRest());
  Samples broken{};
  broken[100] = std::numeric_limits<float>::quiet_NaN();
  ring.write(broken.data(), std::int64_t(broken.size()), 48000);
  EXPECT_TRUE(ScopeMemory::quiet(ring, scratch));  // read as silence, as the analysis does
  const Samples lit = sine(1000, 48000, 6e-4);
  ring.write(lit.data(), std::int64_t(lit.size()), 48000);
  EXPECT_FALSE(ScopeMemory::quiet(ring, scratch));
  m.update(ring);
  EXPECT_FALSE(m.atRest());
}

TEST(ScopeMemory, AFullScaleToneOnABinFillsItsBandAndReadsZeroDB) {
  const double sr = 48000;
  const double hz = 100 * sr / ScopeMemory::kSize;  // centred on bin 100
  ScopeMemory m;
  frames(m, sine(hz, sr), float(sr), 4);
  EXPECT_EQ(m.outDB(), -120.0f);  // level and frequency wait for the fifth frame
  m.update(sine(hz, sr), float(sr));
  EXPECT_NEAR(std::sqrt(m.power()[100]) / 2048, 1.0, 0.01);
  // The steady level alternates between full and 0.84 of it from one frame to the next.
  const int band = bandOf(hz);
  EXPECT_FLOAT_EQ(m.bars()[std::size_t(band)], 1.0f);
  m.update(sine(hz, sr), float(sr));
  EXPECT_FLOAT_EQ(m.bars()[std::size_t(band)], 0.84f);
  frames(m, sine(hz, sr), float(sr), 4);
  EXPECT_NEAR(m.outDB(), 0.0f, 0.01);
  EXPECT_EQ(DeskScope::outText(m.outDB()), "0 DB");
  EXPECT_TRUE(DeskScope::outLit(m.outDB()));
  EXPECT_NEAR(m.peakHz(), hz, 0.5);
  EXPECT_EQ(DeskScope::peakText(m.peakHz()), "1.17 K");
}

// The bands and the canvas's frequency marks share one axis: 40 Hz to 16 kHz in 48 equal steps of log frequency.
TEST(ScopeMemory, TheBandsEdgesAndTheMarksPositionsShareOneAxis) {
  EXPECT_EQ(ScopeMemory::bandEdgeHz(0), 40.0f);
  EXPECT_NEAR(ScopeMemory::bandEdgeHz(ScopeMemory::kBands), 16000.0f, 0.01f);
  EXPECT_NEAR(ScopeMemory::bandEdgeHz(24), 800.0f, 0.001f);  // the middle of the axis: 40 · 20
  EXPECT_EQ(ScopeMemory::axisPosition(40), 0.0);
  EXPECT_NEAR(ScopeMemory::axisPosition(16000), 1.0, 1e-15);
  EXPECT_NEAR(ScopeMemory::axisPosition(1000), std::log(25.0) / std::log(400.0), 1e-15);
  for (int b = 0; b <= ScopeMemory::kBands; ++b)
    EXPECT_NEAR(ScopeMemory::axisPosition(double(ScopeMemory::bandEdgeHz(b))), double(b) / ScopeMemory::kBands, 1e-6)
        << "band " << b;
}

TEST(ScopeMemory, BandsAtOrAboveTheLimitStayEmpty) {
  struct Row {
    float sr;
    float effective;
  };
  for (const Row& r : {Row{48000, 48000}, Row{8000, 8000}, Row{4000, 8000}, Row{0, 8000}}) {
    SCOPED_TRACE(r.sr);
    ScopeMemory m;
    m.update(noise(7), r.sr);
    const float limit = 0.45f * r.effective;
    for (int b = 0; b < ScopeMemory::kBands; ++b) {
      const float lo = 40.0f * std::pow(400.0f, float(b) / 48.0f);
      if (lo >= limit)
        EXPECT_EQ(m.bars()[std::size_t(b)], 0.0f) << "band " << b;
      else
        EXPECT_GT(m.bars()[std::size_t(b)], 0.2f) << "band " << b;
    }
  }
}

TEST(ScopeMemory, TheLoudestFrequency) {
  struct Row {
    const char* name;
    double hz;
    float sr;
    double low, high;  // where peakHz must lie
  };
  const double bin48 = 48000.0 / 4096;
  const Row rows[] = {
      {"a tone between bins is interpolated", 1000, 48000, 995, 1005},
      {"a peak in bin 1 gives none", 1 * 384000.0 / 4096, 384000, 0, 0},
      {"a peak in bin 2047 gives none", 2047 * 32000.0 / 4096, 32000, 0, 0},
      // Just above the top band the best bin is the band's last (bin 1365), on the tone's rising skirt: the
      // frequency stays within half a bin of it rather than flying off.
      {"a tone above the bands stays near their edge", 1366.5 * bin48, 48000, 1364.5 * bin48, 1365.5 * bin48},
      // Further up the bands hold only the tone's faint skirt: every band is empty, so there is no frequency.
      {"a tone at 18 kHz, above every band, gives none", 18000, 48000, 0, 0},
      {"a tone at 20 kHz, above every band, gives none", 20000, 48000, 0, 0},
      {"a quiet tone gives none", 1000, 48000, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScopeMemory m;
    const double amplitude = std::string(r.name).find("quiet") != std::string::npos ? 0.0005 : 1.0;
    frames(m, sine(r.hz, r.sr, amplitude), r.sr, 5);
    EXPECT_GE(m.peakHz(), r.low);
    EXPECT_LE(m.peakHz(), r.high);
  }
}

TEST(ScopeMemory, SamplesThatAreNotNumbersReadAsSilence) {
  ScopeMemory m;
  Samples s = sine(1000, 48000);
  s[10] = std::numeric_limits<float>::quiet_NaN();
  s[20] = std::numeric_limits<float>::infinity();
  frames(m, s, std::numeric_limits<float>::quiet_NaN(), 5);
  EXPECT_TRUE(std::isfinite(m.outDB()));
  EXPECT_TRUE(std::isfinite(m.peakHz()));
  for (float b : m.bars()) EXPECT_TRUE(std::isfinite(b));
}

TEST(DeskScope, FrequencyLabels) {
  struct Row {
    double hz;
    const char* text;
  };
  for (const Row& r : {Row{999, "999 HZ"}, Row{1000, "1.00 K"}, Row{16000, "16.00 K"}, Row{40, "40 HZ"}}) {
    EXPECT_EQ(DeskScope::frequencyLabel(r.hz), r.text);
  }
  struct Out {
    float dB;
    const char* text;
  };
  for (const Out& r : {Out{-59.6f, "-60 DB"}, Out{-60.0f, "QUIET"}, Out{-0.2f, "0 DB"}, Out{-0.5f, "0 DB"},
                       Out{0.0f, "0 DB"}, Out{-0.6f, "-1 DB"}, Out{3.4f, "3 DB"}}) {
    EXPECT_EQ(DeskScope::outText(r.dB), r.text) << r.dB;
  }
  EXPECT_FALSE(DeskScope::outLit(-0.5f));
  EXPECT_TRUE(DeskScope::outLit(-0.4f));
}

// What a spectrum canvas of a size draws.
struct Drawn {
  std::vector<std::string> texts;
  int bars = 0;
  int markers = 0;
  std::vector<double> barLefts;
};

Drawn drawAt(ui::Size size, const Bars& bars, const Bars& peaks) {
  ui::Harness h(ui::Canvas([bars, peaks](ui::GraphicsContext& gc) { DeskScope::drawSpectrum(gc, bars, peaks); }), size);
  ui::RecordingPainter rec = h.record();
  Drawn d;
  d.texts = rec.texts();
  for (const auto& op : rec.ofKind(ui::RecordingPainter::Kind::fill)) {
    if (std::holds_alternative<ui::LinearGradient>(op.paint)) {
      ++d.bars;
      d.barLefts.push_back(op.frame.minX());
    } else if (std::get<ui::Color>(op.paint) == k72::Palette::accentSoft) {
      ++d.markers;
    }
  }
  return d;
}

TEST(DeskScope, TheCanvasAtItsSizes) {
  Bars full{}, peaks{};
  full.fill(0.5f);
  peaks.fill(0.6f);
  const std::vector<std::string> db = {"-24", "-36", "-48", "-60"};
  const std::vector<std::string> wide = {"50", "100", "200", "500", "1K", "2K", "5K", "10K"};
  const std::vector<std::string> narrow = {"100", "1K", "10K"};
  struct Row {
    const char* name;
    ui::Size size;
    bool labels;
    std::vector<std::string> marks;
    int bars;
    double firstBar;
  };
  const std::vector<Row> rows = {
      {"tall and wide: margin, labels, eight marks", {600, 120}, true, wide, 48, 24},
      {"84 high: no margin and no labels", {600, 84}, false, wide, 48, 0},
      {"just 420 wide after the margin: three marks", {444, 120}, true, narrow, 48, 24},
      {"421 wide without margin: eight marks", {421, 60}, false, wide, 48, 0},
      {"narrower than the gaps: no bars, no markers", {90, 60}, false, narrow, 0, 0},
      {"exactly the gaps: no bars", {94, 60}, false, narrow, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Drawn d = drawAt(r.size, full, peaks);
    std::vector<std::string> expected = r.labels ? db : std::vector<std::string>{};
    expected.insert(expected.end(), r.marks.begin(), r.marks.end());
    EXPECT_EQ(d.texts, expected);
    EXPECT_EQ(d.bars, r.bars);
    EXPECT_EQ(d.markers, r.bars);
    if (r.bars > 0) {
      EXPECT_NEAR(d.barLefts.front(), r.firstBar, 1e-9);
    }
  }
}

TEST(DeskScope, BarsOfHalfAPointOrLessAreNotDrawn) {
  // At 60 high the plot is 46 high: a bar of 0.45/46 is under half a point.
  Bars bars{}, peaks{};
  bars[0] = float(0.45 / 46);
  bars[1] = float(0.6 / 46);
  bars[2] = std::numeric_limits<float>::quiet_NaN();
  peaks[3] = 0.005f;
  peaks[4] = 0.006f;
  Drawn d = drawAt({600, 60}, bars, peaks);
  EXPECT_EQ(d.bars, 1);
  EXPECT_EQ(d.markers, 1);
}

TEST(GrilleBand, LineFamilies) {
  EXPECT_TRUE(k72::GrilleBand::risingLines(0, 0).isEmpty());
  EXPECT_TRUE(k72::GrilleBand::fallingLines(0, 0).isEmpty());
  EXPECT_TRUE(k72::GrilleBand::risingLines(100, 0).isEmpty());
  // 24 high and 70 wide: rising lines start at −24, −17, … 66 (14 lines), falling at 0, 7, … 91 (14 lines).
  auto starts = [](const ui::Path& p) {
    int n = 0;
    for (const auto& e : p.elements()) n += e.verb == ui::Path::Verb::move;
    return n;
  };
  EXPECT_EQ(starts(k72::GrilleBand::risingLines(70, 24)), 14);
  EXPECT_EQ(starts(k72::GrilleBand::fallingLines(70, 24)), 14);
  EXPECT_EQ(k72::GrilleBand::risingLines(70, 24).elements().front().points[0], (ui::Point{-24, 24}));
}

class DeskScopeView : public PanelsFixture {};

TEST_F(DeskScopeView, ReadsTheRingOncePerTickAndShowsTheReadouts) {
  make();
  auto memory = std::make_shared<ScopeMemory>();
  show(DeskScope{memory}.frame(600, 112), {600, 112});
  EXPECT_TRUE(harness->exists(ui::Query::text("SPECTRUM")));
  EXPECT_EQ(harness->find(ui::Query::text("QUIET")).color(), k72::Palette::accentSoft);
  EXPECT_TRUE(harness->exists(ui::Query::text("—")));
  EXPECT_TRUE(harness->exists(ui::Query::text("POST")));
  const std::int64_t first = memory->frame();
  EXPECT_GE(first, 1);

  // A full-scale tone in the ring: after five ticks OUT reads 0 DB in red and PEAK its frequency.
  const Samples tone = sine(100 * 48000.0 / 4096, 48000);  // on bin 100, 1171.9 Hz
  backend->heldMeters().scope.write(tone.data(), std::int64_t(tone.size()), 48000);
  for (int i = 0; i < 5; ++i) harness->advance(1.0 / 30);
  EXPECT_EQ(memory->frame(), first + 5);
  EXPECT_EQ(harness->find(ui::Query::text("0 DB")).color(), k72::Palette::red);
  EXPECT_TRUE(harness->exists(ui::Query::text("1.17 K")));

  // Rebuilds in between (the controller publishing) do not analyse again.
  controller->showToast("HELLO");
  harness->update();
  controller->showToast("AGAIN");
  harness->update();
  EXPECT_EQ(memory->frame(), first + 5);
}

// The scope as a window shows it: on the 1/30 s frame clock, wakes coming up to `late` seconds after the time
// asked for. Each step is one wake; true when the window drew a frame for it.
struct WindowSteps {
  ui::Harness& h;
  std::uint32_t seed = 7;
  bool step(double late) {
    const auto wake = h.runtime().nextWakeTime();
    if (!wake) return false;
    seed = seed * 1664525u + 1013904223u;
    h.clock().advance(std::max(*wake - h.clock().now(), 0.0) + late * double(seed >> 8) / double(1u << 24));
    h.runtime().update();
    if (!h.runtime().needsDisplay()) return false;
    h.record();
    return true;
  }
};

TEST_F(DeskScopeView, OnTheFrameClockItAnalysesThirtyTimesASecondThoughWakesComeLate) {
  make();
  auto memory = std::make_shared<ScopeMemory>();
  show(DeskScope{memory}.frame(600, 112), {600, 112});
  harness->runtime().setFrameInterval(ui::WindowHost::kFrameInterval);
  const Samples tone = sine(100 * 48000.0 / 4096, 48000);
  WindowSteps w{*harness};
  for (double late : {0.0, 0.005}) {
    SCOPED_TRACE(late);
    const std::int64_t before = memory->frame();
    const double end = harness->clock().now() + 1;
    int frames = 0;
    while (harness->clock().now() < end) {
      backend->heldMeters().scope.write(tone.data(), std::int64_t(tone.size()), 48000);  // never at rest
      frames += w.step(late);
    }
    // Decay, marker fall and the OUT readout count analyses: they keep their speed only at 30 a second.
    EXPECT_NEAR(double(memory->frame() - before), 30, 1);
    EXPECT_NEAR(frames, 30, 1);
  }
}

TEST_F(DeskScopeView, AtRestInSilenceNothingIsDrawnAndASoundShowsWithinTwoFrames) {
  make();
  auto memory = std::make_shared<ScopeMemory>();
  show(DeskScope{memory}.frame(600, 112), {600, 112});
  harness->runtime().setFrameInterval(ui::WindowHost::kFrameInterval);
  const Samples tone = sine(100 * 48000.0 / 4096, 48000);
  const Samples quiet{};
  auto& ring = backend->heldMeters().scope;
  ring.write(tone.data(), std::int64_t(tone.size()), 48000);
  WindowSteps w{*harness};
  w.step(0.005);
  ASSERT_FALSE(memory->atRest());
  // Silence for five seconds: the bars and markers fall, then the frames stop.
  ring.write(quiet.data(), std::int64_t(quiet.size()), 48000);
  for (int i = 0; i < 150; ++i) w.step(0.005);
  ASSERT_TRUE(memory->atRest());
  const std::int64_t analysed = memory->frame();
  int frames = 0;
  for (int i = 0; i < 30; ++i) frames += w.step(0.005);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(memory->frame(), analysed);  // nothing analysed either
  const ui::Image still = harness->render(1);

  // A sound arrives: one of the next two frames shows it.
  ring.write(tone.data(), std::int64_t(tone.size()), 48000);
  bool shown = false;
  for (int i = 0; i < 2 && !shown; ++i) {
    if (w.step(0.005)) shown = harness->render(1).pixels != still.pixels;
  }
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace k72test

// The dock's settings and its path to the string synthesizer: defaults per instrument, clamped readings,
// the settings push, touch commands only on an instrument unit, and chord strums with their timing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/dsp/StringBank.h"
#include "src/ui/guitar/DockStrings.h"
#include "src/ui/kit/RandomSource.h"
#include "tests/ui/MainScreenFixture.h"

namespace {

using k72::ChordSpec;
using k72::DockStrings;
using k72::FretCmd;
using k72::GuitarSettings;
using k72::PluckSettings;

TEST(GuitarSettingsTest, FreshStoreGivesEachInstrumentItsDefaults) {
  fnd::MemoryDefaults store;
  GuitarSettings s(&store);
  EXPECT_EQ(s.pluckSettings(false), (PluckSettings{1, 0.7f, 0.85f, 1}));
  EXPECT_EQ(s.pluckSettings(true), (PluckSettings{1, 0.7f, 0.85f, 0}));
  EXPECT_FALSE(s.autoStrum());
  // The bass keeps its own tone; the pickup is shared.
  store.setDouble(GuitarSettings::toneKeyFor(true), 0.2);
  store.setInt(GuitarSettings::pickupKey, 0);
  EXPECT_DOUBLE_EQ(s.tone(false), 0.7);
  EXPECT_FLOAT_EQ(s.pluckSettings(true).tone, 0.2f);
  EXPECT_FLOAT_EQ(s.pluckSettings(false).tone, 0.7f);
  EXPECT_EQ(s.pluckSettings(true).pickup, 0);
  EXPECT_EQ(s.pluckSettings(false).pickup, 0);
}

TEST(GuitarSettingsTest, HandEditedValuesAreClampedForTheSynthesizerButKept) {
  fnd::MemoryDefaults store;
  store.setDouble("bench.tone", -0.5);
  store.setDouble("bench.volume", 7);
  store.setInt("bench.pickup", std::numeric_limits<std::int64_t>::max());
  store.setInt("bench.pickStyle", -40);
  store.setDouble("bass.tone", std::nan(""));
  store.setInt("bass.pickStyle", 5);
  GuitarSettings s(&store);
  EXPECT_EQ(s.pluckSettings(false), (PluckSettings{2, 0.0f, 1.0f, 0}));
  EXPECT_EQ(s.pluckSettings(true), (PluckSettings{2, 0.7f, 0.85f, 1}));
  EXPECT_EQ(store.getDouble("bench.tone"), -0.5);
  EXPECT_EQ(store.getInt("bass.pickStyle"), 5);
  // Without a store every setting reads its default.
  EXPECT_EQ(GuitarSettings(nullptr).pluckSettings(true), (PluckSettings{1, 0.7f, 0.85f, 0}));
}

class GuitarStringsTest : public k72test::MainScreenFixture {
 protected:
  k72::StringBank& bank() { return backend->heldStrings(); }
  // Plays what waits in the synthesizer's queue; the strings that started sounding since.
  std::vector<int> drained() {
    for (auto& v : bank().strings) v.active = false;
    bank().drainCommands();
    std::vector<int> out;
    for (int s = 0; s < k72::StringBank::kStrings; ++s)
      if (bank().strings[std::size_t(s)].active) out.push_back(s);
    return out;
  }
};

TEST_F(GuitarStringsTest, TouchCommandsReachOnlyAnInstrumentUnit) {
  make(std::nullopt, true, true);
  DockStrings::send(*backend, FretCmd::pluck(2, 52, 0.75f));
  EXPECT_EQ(drained(), std::vector<int>{2});
  EXPECT_FLOAT_EQ(bank().strings[2].baseMidi, 52);
  DockStrings::send(*backend, FretCmd::slide(2, 55));
  drained();
  EXPECT_FLOAT_EQ(bank().strings[2].baseMidi, 55);
  // A lift changes nothing; strings the synthesizer does not have are dropped.
  const float before = bank().strings[2].fb;
  DockStrings::send(*backend, FretCmd::lift(2));
  DockStrings::send(*backend, FretCmd::pluck(6, 60, 0.5f));
  DockStrings::send(*backend, FretCmd::pluck(-1, 60, 0.5f));
  EXPECT_TRUE(drained().empty());
  EXPECT_EQ(bank().strings[2].fb, before);
}

TEST_F(GuitarStringsTest, AnEffectUnitNeverSoundsFromTheDock) {
  make();
  DockStrings::send(*backend, FretCmd::pluck(2, 52, 0.75f));
  DockStrings::strumChord(backend, ChordSpec{4, false}, false, [](double lo, double) { return lo; });
  EXPECT_TRUE(drained().empty());
  std::vector<float> scratch(9600);
  bank().renderBlock(scratch.data(), 9600);
  for (const auto& v : bank().strings) EXPECT_FALSE(v.active);
  // The settings push still writes the fields.
  DockStrings::pushPluckSettings(*backend, PluckSettings{2, 0.1f, 0.4f, 0});
  EXPECT_EQ(bank().pluckPickup.load(), 2);
  EXPECT_FLOAT_EQ(bank().pluckToneKnob.load(), 0.1f);
  EXPECT_FLOAT_EQ(bank().pluckVolume.load(), 0.4f);
  EXPECT_EQ(bank().pluckStyle.load(), 0);
}

TEST(GuitarStrum, ChordStrumsPlayTheLowZoneVoicingFromTheLowestSoundingString) {
  const auto low = [](double lo, double) { return lo; };
  struct Case {
    ChordSpec chord;
    bool bass;
    std::vector<int> strings, notes;
  };
  const Case cases[] = {
      {{0, false}, false, {1, 2, 3, 4, 5}, {48, 55, 60, 64, 67}},
      {{4, false}, false, {0, 1, 2, 3, 4, 5}, {40, 47, 52, 56, 59, 64}},
      {{4, false}, true, {0, 1, 2, 3}, {28, 35, 40, 44}},
      {{9, true}, true, {1, 2, 3}, {33, 40, 45}},
  };
  for (const Case& c : cases) {
    const auto plucks = DockStrings::chordStrum(c.chord, DockStrings::openStrings(c.bass), low);
    ASSERT_EQ(plucks.size(), c.strings.size());
    for (std::size_t i = 0; i < plucks.size(); ++i) {
      EXPECT_EQ(plucks[i].string, c.strings[i]);
      EXPECT_EQ(plucks[i].midi, c.notes[i]);
      EXPECT_NEAR(plucks[i].delay, 0.012 * double(i), 1e-12);
    }
  }
}

TEST(GuitarStrum, StrengthsAndGapsStayInTheirRanges) {
  k72::RandomSource random(7);
  const auto uniform = [&](double lo, double hi) { return random.uniform(lo, hi); };
  for (int run = 0; run < 200; ++run) {
    const auto plucks = DockStrings::chordStrum(ChordSpec{4, false}, DockStrings::openStrings(false), uniform);
    ASSERT_EQ(plucks.size(), 6u);
    EXPECT_EQ(plucks[0].delay, 0.0);
    for (std::size_t i = 0; i < plucks.size(); ++i) {
      EXPECT_GE(plucks[i].strength, 0.72f);
      EXPECT_LE(plucks[i].strength, 0.88f);
      if (i > 0) {
        EXPECT_GE(plucks[i].delay - plucks[i - 1].delay, 0.012 - 1e-12);
        EXPECT_LE(plucks[i].delay - plucks[i - 1].delay, 0.017 + 1e-12);
      }
    }
    EXPECT_GE(plucks.back().delay, 0.060 - 1e-12);
    EXPECT_LE(plucks.back().delay, 0.085 + 1e-12);
  }
}

// The unit renders host-sized blocks while the main queue never runs (a host whose idle calls come
// seldom): every string of the strum starts at the frame of its designed delay.
TEST_F(GuitarStringsTest, AStrumsPlucksStartAtTheirDesignedFramesWhateverTheMainQueueDoes) {
  make(std::nullopt, true, true);
  unit->allocateRenderResources();
  const double rate = bank().engineRate();
  const au::RenderFunction& render = unit->internalRenderBlock();
  // The same draws for the strum and for the expected plucks: strengths and gaps inside their ranges.
  auto uniform = [] {
    return [k = 0](double lo, double hi) mutable { return lo + (hi - lo) * double((k++ * 7) % 10) / 9.0; };
  };
  const auto plucks = DockStrings::chordStrum(ChordSpec{4, false}, DockStrings::openStrings(false), uniform());
  ASSERT_EQ(plucks.size(), 6u);
  DockStrings::strumChord(backend, ChordSpec{4, false}, false, uniform());

  constexpr std::uint32_t kBlock = 512;
  std::vector<float> left(kBlock), right(kBlock);
  au::AudioBufferList out;
  out.numberBuffers = 2;
  out.buffers[0] = {1, kBlock * 4, left.data()};
  out.buffers[1] = {1, kBlock * 4, right.data()};
  au::RenderActionFlags flags = 0;
  std::vector<std::int64_t> onset(6, -1);
  std::int64_t rendered = 0;
  while (rendered < std::int64_t(0.15 * rate)) {
    ASSERT_EQ(render(flags, {}, kBlock, 0, out, nullptr, nullptr), 0);
    rendered += kBlock;
    // A voice counts down its life from a minute of frames from the frame it was plucked.
    for (std::size_t s = 0; s < 6; ++s)
      if (onset[s] < 0 && bank().strings[s].active)
        onset[s] = rendered - (std::int64_t(rate) * 60 - bank().strings[s].life);
  }
  for (const auto& p : plucks) {
    const std::int64_t designed = std::llround(p.delay * rate);
    EXPECT_EQ(onset[std::size_t(p.string)], designed) << "string " << p.string;
    EXPECT_FLOAT_EQ(bank().strings[std::size_t(p.string)].baseMidi, float(p.midi));
  }
  EXPECT_GE(onset[5] - onset[0], std::int64_t(0.060 * rate));
}

}  // namespace

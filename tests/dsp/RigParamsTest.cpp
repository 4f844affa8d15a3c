// The parameter block: rig-to-field mapping, cabinet choice, board packing, counters and threads.
#include "src/dsp/RigParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace k72 {
namespace {

constexpr auto relaxed = std::memory_order_relaxed;

Rig rigWith(std::vector<PedalConfig> chain, AmpConfig amp = {}) {
  return Rig("TEST", std::nullopt, std::move(chain), amp);
}

int slot(std::uint64_t order, int i) { return static_cast<int>((order >> (4 * i)) & 0xF); }

TEST(RigParams, HoldsItsDefaultsUntilTheFirstApply) {
  RigParams p;
  EXPECT_EQ(p.chainOrder.load(), 0x43210u);
  EXPECT_EQ(p.bypassMask.load(), 0u);
  EXPECT_EQ(p.revision.load(), 0);
  EXPECT_EQ(p.dlTimeMs.load(), 315.0f);
  EXPECT_EQ(p.ampVolume.load(), 0.35f);  // not the empty rig's 0.45
  EXPECT_EQ(p.ampOn.load(), 1);
  EXPECT_EQ(p.loopBPM.load(), 120.0f);
  EXPECT_EQ(p.qzBits.load(), 45);
  EXPECT_EQ(p.rvMode.load(), 1);
  EXPECT_EQ(p.loopCountIn.load(), 1);
  // The pedal fields start at the kinds' default knobs, the hidden ones too.
  EXPECT_EQ(p.chRate.load(), 0.35f);
  EXPECT_EQ(p.dlFeedback.load(), 0.45f);
  EXPECT_EQ(p.hsTemp.load(), 0.32f);
  EXPECT_EQ(p.rvMix.load(), 0.35f);
}

TEST(RigParams, WritesEveryPedalFromItsKnobsOnOrOffTheBoard) {
  RigParams p;
  // Only a disabled delay and a short chorus on the board; everything else reads defaults.
  p.apply(rigWith({PedalConfig{PedalKind::delay, false, {0.5, 0.9, 0.25, 0.15}},
                   PedalConfig{PedalKind::chorus, true, {0.1}}},
                  AmpConfig{0.11, 0.22, 0.33, 0.44, 0.55, 0.66, 0.77, 0.88, std::nullopt, std::nullopt}),
          0);
  EXPECT_FLOAT_EQ(p.dlTimeMs.load(), 200.0f);  // 20 x 100^0.5
  EXPECT_EQ(p.dlFeedback.load(), 0.9f);
  EXPECT_EQ(p.dlMix.load(), 0.25f);
  EXPECT_EQ(p.dlMod.load(), 0.15f);
  EXPECT_EQ(p.chRate.load(), 0.1f);
  EXPECT_EQ(p.chDepth.load(), 0.4f);  // short list: the default
  EXPECT_EQ(p.compLevel.load(), 0.7f);
  EXPECT_EQ(p.hsTemp.load(), 0.32f);  // hidden knob of a kind off the board
  EXPECT_EQ(p.amMix.load(), 0.5f);
  EXPECT_EQ(p.loopLevel.load(), 0.8f);
  EXPECT_EQ(p.loopBPM.load(), 120.0f);  // 40 + 200 x 0.4
  EXPECT_EQ(p.loopCountIn.load(), 1);
  EXPECT_EQ(p.loopAuto.load(), 1);
  EXPECT_EQ(p.ampVolume.load(), 0.11f);
  EXPECT_EQ(p.ampTremSpeed.load(), 0.66f);
  EXPECT_EQ(p.ampTremIntensity.load(), 0.77f);
  EXPECT_EQ(p.ampMaster.load(), 0.88f);

  // Plain knobs pass unclamped; the board's first entry of a kind wins.
  p.apply(rigWith({PedalConfig{PedalKind::drive, true, {1.5, -0.5}}, PedalConfig{PedalKind::drive, true, {0.2}}}), 0);
  EXPECT_EQ(p.driveDrive.load(), 1.5f);
  EXPECT_EQ(p.driveTone.load(), -0.5f);
}

TEST(RigParams, KnobConversions) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    PedalKind kind;
    int knob;
    double value;
    std::function<double(RigParams&)> read;
    double expected;
  };
  auto dl = [](RigParams& p) { return double(p.dlTimeMs.load()); };
  auto rv = [](RigParams& p) { return double(p.rvMode.load()); };
  auto qz = [](RigParams& p) { return double(p.qzBits.load()); };
  auto countIn = [](RigParams& p) { return double(p.loopCountIn.load()); };
  auto bpm = [](RigParams& p) { return double(p.loopBPM.load()); };
  const double delayDefault = double(float(20.0 * std::pow(100.0, 0.4)));
  const std::vector<Case> cases = {
      {PedalKind::delay, 0, 1.3, dl, 2000},
      {PedalKind::delay, 0, -1, dl, 20},
      {PedalKind::delay, 0, nan, dl, delayDefault},
      {PedalKind::delay, 0, inf, dl, delayDefault},
      {PedalKind::reverb, 4, 0.74, rv, 1},
      {PedalKind::reverb, 4, 0.75, rv, 2},  // 1.5 rounds away from zero
      {PedalKind::reverb, 4, 0.25, rv, 1},
      {PedalKind::reverb, 4, 9, rv, 2},
      {PedalKind::reverb, 4, -3, rv, 0},
      {PedalKind::reverb, 4, nan, rv, 0},
      {PedalKind::quartz, 4, 1.0, qz, 127},
      {PedalKind::quartz, 4, 0.5, qz, 64},   // 63.5
      {PedalKind::quartz, 4, 3.0, qz, 381},  // not masked here
      {PedalKind::quartz, 4, 1e20, qz, std::numeric_limits<std::int32_t>::max()},
      {PedalKind::quartz, 4, -inf, qz, std::numeric_limits<std::int32_t>::min()},
      {PedalKind::quartz, 4, nan, qz, 0},
      {PedalKind::looper, 2, 0.5, countIn, 0},
      {PedalKind::looper, 2, 0.51, countIn, 1},
      {PedalKind::looper, 2, nan, countIn, 0},
      {PedalKind::looper, 1, 1.0, bpm, 240},
      // Beyond float's range: the largest float, which the kernels clamp to the end stop, not an infinity.
      {PedalKind::looper, 1, 1e300, bpm, std::numeric_limits<float>::max()},
      {PedalKind::chorus, 0, 1e300, [](RigParams& p) { return double(p.chRate.load()); },
       std::numeric_limits<float>::max()},
      {PedalKind::chorus, 0, -1e300, [](RigParams& p) { return double(p.chRate.load()); },
       -std::numeric_limits<float>::max()},
  };
  for (const auto& c : cases) {
    PedalConfig pedal = PedalConfig::defaults(c.kind);
    pedal.knobs.at(c.knob) = c.value;
    RigParams p;
    p.apply(rigWith({pedal}), 0);
    EXPECT_EQ(c.read(p), c.expected) << modelCode(c.kind) << " knob " << c.knob << " = " << c.value;
  }
  AmpConfig amp;
  amp.volume = 1e300;
  amp.master = -1e300;
  RigParams p;
  p.apply(rigWith({}, amp), 0);
  EXPECT_EQ(p.ampVolume.load(), std::numeric_limits<float>::max());
  EXPECT_EQ(p.ampMaster.load(), -std::numeric_limits<float>::max());
}

TEST(RigParams, FactoryDelayTimes) {
  const std::vector<std::pair<const char*, float>> delays = {
      {"D1 WASH", 560.0f}, {"ZEVUDI ZUV", 520.0f}, {"HOT SPRINGS HAZE", 440.0f}};
  for (auto [name, ms] : delays) {
    auto rig = std::find_if(Rig::factory().begin(), Rig::factory().end(), [&](const Rig& r) { return r.name == name; });
    ASSERT_NE(rig, Rig::factory().end());
    RigParams p;
    p.apply(*rig, 5);
    EXPECT_FLOAT_EQ(p.dlTimeMs.load(), ms) << name;
  }
}

TEST(RigParams, CabinetChoiceAndAmpSwitch) {
  struct Case {
    std::optional<double> cabIR;
    int irCount;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 3, 3},  // absent counts as 4: out of range, so the last loaded
      {std::nullopt, 6, 4},
      {std::nullopt, 0, 0},
      {2.0, 5, 2},
      {2.9, 5, 2},  // truncated
      {5.0, 5, 5},
      {0.5, 5, 4},  // truncates to 0: out of range
      {7.0, 2, 2},
      {-1.0, 5, 4},
      {1e30, 5, 4},
      {std::nan(""), 5, 4},
      {std::numeric_limits<double>::infinity(), 3, 3},
      {2.0, -4, 0},
  };
  for (const auto& c : cases) {
    AmpConfig amp;
    amp.cabIR = c.cabIR;
    RigParams p;
    p.apply(rigWith({}, amp), c.irCount);
    EXPECT_EQ(p.ampCabIndex.load(), c.expected) << c.cabIR.value_or(-99) << " of " << c.irCount;
  }

  RigParams p;
  AmpConfig amp;
  for (auto [on, expected] :
       std::vector<std::pair<std::optional<bool>, int>>{{false, 0}, {true, 1}, {std::nullopt, 1}}) {
    amp.on = on;
    p.apply(rigWith({}, amp), 5);
    EXPECT_EQ(p.ampOn.load(), expected);
  }
}

TEST(RigParams, BoardPackingAndEngagedMask) {
  RigParams p;
  p.apply(rigWith({PedalConfig::defaults(PedalKind::comp, true), PedalConfig::defaults(PedalKind::delay, false)}), 0);
  EXPECT_EQ(p.chainOrder.load(), 0xFF'FFFF'FF40u);  // slot 0 comp, slot 1 delay, slots 2-9 empty
  EXPECT_EQ(p.bypassMask.load(), 1u);

  // Twelve entries (a board that was never normalised): reverb, wireless … drive, all engaged.
  std::vector<PedalConfig> twelve;
  for (int raw = 12; raw >= 1; --raw) twelve.push_back(PedalConfig::defaults(*pedalKindFromRaw(raw), true));
  p.apply(rigWith(twelve), 0);
  const std::uint64_t order = p.chainOrder.load();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(slot(order, i), 12 - i);
  EXPECT_EQ(order >> 40, 0u);
  EXPECT_EQ(p.bypassMask.load(), 0x1FF8u);  // kinds 3…12; fuzz and drive came too late

  p.apply(rigWith({}), 0);
  EXPECT_EQ(p.chainOrder.load(), 0xFF'FFFF'FFFFu);
  EXPECT_EQ(p.bypassMask.load(), 0u);
}

TEST(RigParams, RevisionAndCountersWrap) {
  RigParams p;
  p.apply(Rig(), 0);
  p.apply(Rig(), 0);
  EXPECT_EQ(p.revision.load(), 2);

  p.revision.store(std::numeric_limits<std::int32_t>::max());
  p.apply(Rig(), 0);
  EXPECT_EQ(p.revision.load(), std::numeric_limits<std::int32_t>::min());

  p.cvBellTap.store(std::numeric_limits<std::int32_t>::max());
  p.increment(p.cvBellTap);
  EXPECT_EQ(p.cvBellTap.load(), std::numeric_limits<std::int32_t>::min());
  p.increment(p.flushRequest);
  EXPECT_EQ(p.flushRequest.load(), 1);
}

// A writer applies rigs whose compressor sustain grows with each apply while a reader follows the
// revision: whatever revision the reader sees, the fields it then reads are at least that new.
TEST(RigParams, ReaderSeesFieldsAtLeastAsNewAsTheRevision) {
  constexpr int applies = 20000;
  RigParams p;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 1; i <= applies; ++i) {
      Rig rig = rigWith({PedalConfig{PedalKind::comp, true, {double(i)}}});
      rig.amp.volume = double(i);
      p.apply(rig, 4);
    }
    done.store(true);
  });
  int lastRevision = 0;
  bool ordered = true;
  while (!done.load()) {
    const int revision = p.revision.load(std::memory_order_acquire);
    const float sustain = p.compSustain.load(relaxed);
    const float volume = p.ampVolume.load(relaxed);
    ordered = ordered && revision >= lastRevision && sustain >= float(revision) && volume >= float(revision);
    lastRevision = revision;
  }
  writer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(p.revision.load(), applies);
  EXPECT_EQ(p.compSustain.load(), float(applies));
}

// Counter increments from several threads are never lost, also while a rig is being applied.
TEST(RigParams, ConcurrentWritersLoseNoIncrement) {
  constexpr int perThread = 100000;
  RigParams p;
  std::atomic<bool> go{false};
  auto bump = [&] {
    while (!go.load()) {
    }
    for (int i = 0; i < perThread; ++i) p.increment(p.lhHornTap);
  };
  std::thread a(bump), b(bump);
  std::thread c([&] {
    while (!go.load()) {
    }
    for (int i = 0; i < 200; ++i) p.apply(Rig::factory()[std::size_t(i) % Rig::factory().size()], 5);
  });
  go.store(true);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(p.lhHornTap.load(), 2 * perThread);
  EXPECT_EQ(p.revision.load(), 200);
}

}  // namespace
}  // namespace k72

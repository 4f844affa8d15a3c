// The six themed kernels under random knobs, gestures and hostile input: finite, repeatable, no allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "src/dsp/Caravan.h"
#include "src/dsp/ChainKernel.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/Hourglass.h"
#include "src/dsp/Lighthouse.h"
#include "src/dsp/Quartz.h"
#include "src/dsp/RigParams.h"
#include "src/dsp/Soak.h"
#include "src/dsp/Wireless.h"
#include "tests/support/CountingAllocator.h"

namespace k72 {
namespace {

using Rng = std::mt19937;

// Runs six effect kernels on seeded random settings, first each one alone and then all of them
// inside a ChainKernel. In the typed test a traits type writes a kernel's fields directly and
// steps it one frame at a time; two instances get identical draws, so their outputs must agree
// exactly. The chain tests go through RigParams instead: they store values, call beginRender and
// then processBlock, and read the kernels' own state afterwards. Allocations are counted around
// the processing only, so building the chain and its buffers does not count.
float unit(Rng& rng) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); }
// The remainder runs from 0 to 99, so a percent of 10 is true for 0 to 9, 0 is never true and 100
// is always true. One draw is used whatever the answer.
bool chance(Rng& rng, int percent) { return int(rng() % 100) < percent; }

// Each traits type sets knob targets the way the chain's control update does (its ranges), fires
// the kernel's gestures now and then, and runs one sample.
struct QuartzTraits {
  using Kernel = Quartz;
  // Two calls with equally seeded generators write equal values, which the repeatability check
  // depends on.
  static void knobs(Quartz& k, Rng& rng) {
    // Spreads the step evenly on a log scale from 0.4 s down to 0.04 s: at 44100 that is 17640
    // samples down to 1764.
    k.stepSamples = 0.4f * std::pow(0.1f, unit(rng)) * k.sr;
    k.mix = unit(rng);
    // The product of two draws leans towards low levels, with a mean of 0.25, yet still reaches up
    // to 1.
    k.lapLevel = unit(rng) * unit(rng);
    k.swing = 0.6f * unit(rng);
    k.pattern = rng() % 128;
    if (chance(rng, 10)) k.lapWrite = k.lapFilled = 0;
  }
  static Stereo run(Quartz& k, float l, float r, float) { return k.process(l, r); }
};

struct SoakTraits {
  using Kernel = Soak;
  static void knobs(Soak& k, Rng& rng) {
    k.temp = unit(rng);
    // Runs from 0.5 to 0.97, so the loop gain set here stays below one.
    k.feedback = 0.5f + 0.47f * unit(rng);
    const float steam = unit(rng);
    // The limit follows the rate until 700 takes over: 529.2 at 44100, but 700 at 96000, where
    // 0.012 of the rate would be 1152.
    k.steamDepth = steam * steam * std::min(700.0f, 0.012f * k.sr);
    // The corner falls from 6850 Hz for a draw of 0 to 1130 Hz for a draw near 1.
    k.lpCoef = cornerCoef(350.0f + 6500.0f * std::pow(0.12f, unit(rng)), k.sr);
    k.mix = unit(rng);
    k.bubbleAmt = 0.22f * unit(rng);
    const bool hold = chance(rng, 30);
    // Fires only when hold goes from on to off, so the old holdActive must be read before the next
    // line overwrites it.
    if (k.holdActive && !hold) k.geyser = 1.0f;
    k.holdActive = hold;
    k.stirTarget = unit(rng);
  }
  static Stereo run(Soak& k, float l, float r, float e) { return k.process(l, r, e); }
};

struct CaravanTraits {
  using Kernel = Caravan;
  static void knobs(Caravan& k, Rng& rng) {
    k.pace = unit(rng);
    k.sway = unit(rng);
    k.mirage = unit(rng);
    k.bells = unit(rng);
    k.drone = unit(rng);
    // The flag is only ever raised here; the kernel lowers it itself once it has taken the tap.
    if (chance(rng, 20)) k.tapPending = true;
  }
  static Stereo run(Caravan& k, float l, float r, float) { return k.process(l, r); }
};

struct LighthouseTraits {
  using Kernel = Lighthouse;
  static void knobs(Lighthouse& k, Rng& rng) {
    k.beam = unit(rng);
    k.lens = unit(rng);
    k.fog = unit(rng);
    k.mix = unit(rng);
    // Counts frames: 1.2 s is 52920 at 44100. A new tap restarts the count even if one is still
    // running.
    if (chance(rng, 10)) k.hornOn = saturatingInt(k.sr * 1.2f);
  }
  static Stereo run(Lighthouse& k, float l, float r, float) { return k.process(l, r); }
};

struct HourglassTraits {
  using Kernel = Hourglass;
  static void knobs(Hourglass& k, Rng& rng) {
    k.grain = unit(rng);
    k.pour = unit(rng);
    k.turn = unit(rng);
    k.sift = unit(rng);
    k.mix = unit(rng);
    // 2.4 s in frames, 105840 at 44100, long enough to span many blocks of 1024.
    if (chance(rng, 10)) k.flipRemain = saturatingInt(k.sr * 2.4f);
  }
  static Stereo run(Hourglass& k, float l, float r, float e) { return k.process(l, r, e); }
};

struct WirelessTraits {
  using Kernel = Wireless;
  static void knobs(Wireless& k, Rng& rng) {
    k.dial = unit(rng);
    k.drift = unit(rng);
    k.hiss = unit(rng);
    k.glow = unit(rng);
    k.mix = unit(rng);
  }
  static Stereo run(Wireless& k, float l, float r, float) { return k.process(l, r); }
};

template <typename Traits>
class CharacterKernel : public ::testing::Test {};

using AllKernels =
    ::testing::Types<QuartzTraits, SoakTraits, CaravanTraits, LighthouseTraits, HourglassTraits, WirelessTraits>;
TYPED_TEST_SUITE(CharacterKernel, AllKernels);

// Mostly audio, with the odd NaN, infinity or absurd level from a misbehaving host or pedal.
float hostileSample(Rng& rng) {
  // -3e38 is finite but close to the float limit of about 3.4e38, so merely doubling it overflows
  // to infinity.
  static const float wild[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               1e30f,
                               -3e38f,
                               1e4f,
                               40.0f};
  // At one sample in a hundred, a block of 1024 stereo frames gets about 20 of these.
  if (chance(rng, 1)) return wild[rng() % std::size(wild)];
  return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
}

TYPED_TEST(CharacterKernel, StaysFiniteRepeatsItselfAndNeverAllocates) {
  using Kernel = typename TypeParam::Kernel;
  for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
    Kernel a, b;
    a.prepare(rate);
    b.prepare(rate);
    // The two knob generators share a seed so that both kernels see the same settings. Audio has
    // its own generator, so a change in how many draws knobs takes does not shift the signal.
    Rng knobRng(17), knobRngB(17), audio(23);
    uint64_t allocations = 0;
    for (int block = 0; block < 120; ++block) {
      TypeParam::knobs(a, knobRng);
      TypeParam::knobs(b, knobRngB);
      // Held for the whole block: about half the blocks run fully engaged, the rest at a random
      // partial level.
      const float e = chance(audio, 50) ? 1.0f : unit(audio);
      // Starts after the knobs are set, so only the frame loop is counted.
      k72test::AllocationCounter counter;
      for (int i = 0; i < 1024; ++i) {
        const float l = hostileSample(audio), r = hostileSample(audio);
        const Stereo x = TypeParam::run(a, l, r, e);
        const Stereo y = TypeParam::run(b, l, r, e);
        // Checked apart from equality because two equal infinities would pass ASSERT_EQ. Once x is
        // finite and y equals it, y needs no check of its own.
        ASSERT_TRUE(std::isfinite(x.l) && std::isfinite(x.r)) << "rate " << rate << " block " << block;
        ASSERT_EQ(x.l, y.l);
        ASSERT_EQ(x.r, y.r);
      }
      allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0u) << rate;
  }
}

// The six themed pedals in board slots 0 to 5 (kinds 6 to 11), the other slots empty.
constexpr uint64_t kThemedBoard = 0xFFFFBA9876ull;
// Bits 6 to 11, one for each kind on the board. Despite the field's name, a set bit in bypassMask
// means the pedal is on: the last test stores 0 for off and this mask for on.
constexpr uint32_t kThemedMask = 0xFC0u;

bool themedStateFinite(const ChainKernel& c) {
  const float values[] = {c.quartz.gate,       c.quartz.dcY,        c.quartz.chipLP,      c.quartz.counter,
                          c.soak.lpA,          c.soak.lpB,          c.soak.wtL,           c.soak.wtR,
                          c.soak.fbCurrent,    c.soak.dryLPL,       c.soak.sweepCur,      c.caravan.dLP2,
                          c.caravan.droneEnv,  c.caravan.bellEnv,   c.caravan.paceHzCur,  c.caravan.swayCur,
                          c.lighthouse.fogLP,  c.lighthouse.hornLP, c.lighthouse.hornEnv, c.lighthouse.rotHzCur,
                          c.lighthouse.mixCur, c.hourglass.mixCur,  c.wireless.svfBand,   c.wireless.svfLow,
                          c.wireless.spkLP,    c.wireless.env,      c.wireless.walkCur,   c.wireless.mixCur};
  for (float v : values)
    if (!std::isfinite(v)) return false;
  // Grains with a len of zero or less are passed over, so a stale delay in an idle one does not
  // fail the test.
  for (const auto& g : c.hourglass.grains)
    if (g.len > 0 && !std::isfinite(g.delay)) return false;
  return true;
}

// Whatever a rig file or a face writes into the themed fields, NaN and 1e39 included, the kernels
// keep finite states (the chain's own guard would hide a NaN in the output, so the states are
// checked), and nothing allocates.
TEST(CharacterKernelsInTheChain, WildRigValuesKeepEveryKernelFinite) {
  // 1e39 is beyond the float range and becomes infinity on IEEE hardware.
  const float wild[] = {0.0f,
                        0.3f,
                        1.0f,
                        -0.5f,
                        1.5f,
                        3e38f,
                        -1e30f,
                        float(1e39),
                        -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()};
  RigParams p;
  // Pointers, because atomics cannot be copied into a vector.
  std::vector<std::atomic<float>*> knobs = {&p.qzRate,   &p.qzMix,   &p.qzLap,    &p.qzSwing, &p.hsSoak, &p.hsSteam,
                                            &p.hsMurk,   &p.hsMix,   &p.hsTemp,   &p.hsStir,  &p.cvPace, &p.cvSway,
                                            &p.cvMirage, &p.cvBells, &p.cvDrone,  &p.lhBeam,  &p.lhLens, &p.lhFog,
                                            &p.lhMix,    &p.hgGrain, &p.hgPour,   &p.hgTurn,  &p.hgSift, &p.hgMix,
                                            &p.amDial,   &p.amDrift, &p.amStatic, &p.amGlow,  &p.amMix};
  for (float rate : {44100.0f, 192000.0f}) {
    auto chain = std::make_unique<ChainKernel>();
    chain->prepare(rate);
    p.chainOrder.store(kThemedBoard);
    p.ampOn.store(0);
    Rng rng(29);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> l(256), r(256);
    uint64_t allocations = 0;
    for (int block = 0; block < 300; ++block) {
      // Three of the ten wild values lie within 0 to 1, so about 21 percent of the stores are out
      // of range or not finite.
      for (auto* knob : knobs) knob->store(chance(rng, 70) ? unit(rng) : wild[rng() % std::size(wild)]);
      p.qzBits.store(int32_t(rng()));
      // Gives -1, 0 or 1, so a negative value is tried as well as off and on.
      p.hsHold.store(int32_t(rng() % 3) - 1);
      for (auto* counter : {&p.qzLapReset, &p.cvBellTap, &p.lhHornTap, &p.hgFlipTap})
        if (chance(rng, 20)) p.increment(*counter);
      // One block in five gets a random subset, so pedals switch on and off while their knobs are
      // wild.
      p.bypassMask.store(chance(rng, 80) ? kThemedMask : uint32_t(rng()) & kThemedMask);
      p.increment(p.revision);
      // The chain renders in place, so the buffers need fresh noise before each block.
      for (size_t i = 0; i < l.size(); ++i) {
        l[i] = noise(rng);
        r[i] = noise(rng);
      }
      k72test::AllocationCounter counter;
      chain->beginRender(p);
      chain->processBlock(p, l.data(), r.data(), l.data(), r.data(), int(l.size()));
      allocations += counter.count();
      // Checked after every block, so a failure names the first block that spoiled a state.
      ASSERT_TRUE(themedStateFinite(*chain)) << "rate " << rate << " block " << block;
      for (size_t i = 0; i < l.size(); ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
    }
    EXPECT_EQ(allocations, 0u) << rate;
  }
}

// A bell or horn tapped while its pedal is off waits; it sounds once the pedal is engaged.
TEST(CharacterKernelsInTheChain, TapsWhileOffWaitForThePedal) {
  RigParams p;
  auto chain = std::make_unique<ChainKernel>();
  chain->prepare(48000.0f);
  p.chainOrder.store(kThemedBoard);
  p.bypassMask.store(0);
  p.ampOn.store(0);
  p.increment(p.cvBellTap);
  p.increment(p.lhHornTap);
  std::vector<float> l(480, 0.1f), r(480, 0.1f);
  chain->beginRender(p);
  // Ten calls of 480 frames make 0.1 s with every pedal off, time enough for a running countdown
  // to show.
  for (int i = 0; i < 10; ++i) chain->processBlock(p, l.data(), r.data(), l.data(), r.data(), 480);
  EXPECT_TRUE(chain->caravan.tapPending);
  // 1.2 s at 48000 is 57600 frames: the horn has its full length loaded and none of it is spent.
  EXPECT_EQ(chain->lighthouse.hornOn, 57600);

  p.bypassMask.store(kThemedMask);
  chain->beginRender(p);
  chain->processBlock(p, l.data(), r.data(), l.data(), r.data(), 480);
  // One block of 10 ms must take the tap, leave the bell envelope still above half and start the
  // horn's countdown.
  EXPECT_FALSE(chain->caravan.tapPending);
  EXPECT_GT(chain->caravan.bellEnv, 0.5f);
  EXPECT_LT(chain->lighthouse.hornOn, 57600);
  EXPECT_GT(chain->lighthouse.hornEnv, 0.0f);
}

}  // namespace
}  // namespace k72

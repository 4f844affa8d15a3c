// The six themed kernels under random knobs, gestures and hostile input: finite, repeatable, no allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "src/dsp/Caravan.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/Hourglass.h"
#include "src/dsp/Lighthouse.h"
#include "src/dsp/Quartz.h"
#include "src/dsp/Soak.h"
#include "src/dsp/Wireless.h"
#include "tests/support/CountingAllocator.h"

namespace k72 {
namespace {

using Rng = std::mt19937;

float unit(Rng& rng) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); }
bool chance(Rng& rng, int percent) { return int(rng() % 100) < percent; }

// Each traits type sets knob targets the way the chain's control update does (its ranges), fires
// the kernel's gestures now and then, and runs one sample.
struct QuartzTraits {
    using Kernel = Quartz;
    static void knobs(Quartz& k, Rng& rng) {
        k.stepSamples = 0.4f * std::pow(0.1f, unit(rng)) * k.sr;
        k.mix = unit(rng);
        k.lapLevel = unit(rng) * unit(rng);
        k.swing = 0.6f * unit(rng);
        k.pattern = rng() % 128;
        if (chance(rng, 10)) k.lapWrite = k.lapFilled = k.lapPos = 0;
    }
    static Stereo run(Quartz& k, float l, float r, float) { return k.process(l, r); }
};

struct SoakTraits {
    using Kernel = Soak;
    static void knobs(Soak& k, Rng& rng) {
        k.temp = unit(rng);
        k.feedback = 0.5f + 0.47f * unit(rng);
        const float steam = unit(rng);
        k.steamDepth = steam * steam * std::min(700.0f, 0.012f * k.sr);
        k.lpCoef = cornerCoef(350.0f + 6500.0f * std::pow(0.12f, unit(rng)), k.sr);
        k.mix = unit(rng);
        k.bubbleAmt = 0.22f * unit(rng);
        const bool hold = chance(rng, 30);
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
    static const float wild[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 1e30f, -3e38f, 1e4f, 40.0f};
    if (chance(rng, 1)) return wild[rng() % std::size(wild)];
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
}

TYPED_TEST(CharacterKernel, StaysFiniteRepeatsItselfAndNeverAllocates) {
    using Kernel = typename TypeParam::Kernel;
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        Kernel a, b;
        a.prepare(rate);
        b.prepare(rate);
        Rng knobRng(17), knobRngB(17), audio(23);
        uint64_t allocations = 0;
        for (int block = 0; block < 120; ++block) {
            TypeParam::knobs(a, knobRng);
            TypeParam::knobs(b, knobRngB);
            const float e = chance(audio, 50) ? 1.0f : unit(audio);
            k72test::AllocationCounter counter;
            for (int i = 0; i < 1024; ++i) {
                const float l = hostileSample(audio), r = hostileSample(audio);
                const Stereo x = TypeParam::run(a, l, r, e);
                const Stereo y = TypeParam::run(b, l, r, e);
                ASSERT_TRUE(std::isfinite(x.l) && std::isfinite(x.r)) << "rate " << rate << " block " << block;
                ASSERT_EQ(x.l, y.l);
                ASSERT_EQ(x.r, y.r);
            }
            allocations += counter.count();
        }
        EXPECT_EQ(allocations, 0u) << rate;
    }
}

}  // namespace
}  // namespace k72

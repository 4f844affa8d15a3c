// Fuzz, chorus, delay and plate reverb: timing, glides and crossfades, tails, mixes and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "src/dsp/Chorus.h"
#include "src/dsp/Compressor.h"
#include "src/dsp/Delay.h"
#include "src/dsp/DenormalGuard.h"
#include "src/dsp/Fuzz.h"
#include "src/dsp/Overdrive.h"
#include "src/dsp/Reverb.h"
#include "tests/support/TestSignals.h"

namespace k72 {
namespace {

// Checks the classic pedals by feeding them impulses, silence and noise, then comparing the output
// and the kernels' public state with figures worked out from the settings. The fixtures prepare a
// kernel at this rate before each test, so 48 samples are one millisecond throughout. Several
// tests write state after configure, for example setting current to target, to start from a
// settled delay instead of a glide or fade. The chunk tests copy a configured kernel and require
// processBlock on one to equal process on the other exactly.
constexpr float kRate = 48000.0f;

using k72test::noise;

// Index and value of the largest |x| in [from, to).
std::pair<int, float> peak(const std::vector<float>& x, int from, int to) {
  // Starting at from means the range must hold at least one valid index. The strict comparison
  // below keeps the earliest of equal peaks, and the value returned keeps its sign.
  int at = from;
  for (int i = from; i < to; ++i)
    if (std::fabs(x[static_cast<std::size_t>(i)]) > std::fabs(x[static_cast<std::size_t>(at)])) at = i;
  return {at, x[static_cast<std::size_t>(at)]};
}

// Besides returning echoes, impulse serves as a clock: tests call impulse(4800) and drop the
// result just to move the delay on by 0.1 s.
struct DelayFixture : ::testing::Test {
  Delay delay;
  // As a member it is in place before SetUp and lasts through the test body.
  DenormalGuard guard;
  void SetUp() override { delay.prepare(kRate); }

  // Left outputs for an impulse at sample 0 followed by silence, engaged throughout.
  std::vector<float> impulse(int length, float e = 1.0f) {
    std::vector<float> y;
    for (int i = 0; i < length; ++i) y.push_back(delay.process(i == 0 ? 1.0f : 0.0f, 0.0f, e).l);
    return y;
  }
};

TEST_F(DelayFixture, AfterPrepareAnImpulseEchoesHalfASecondLaterAtTheMixLevel) {
  const std::vector<float> y = impulse(24001);
  EXPECT_EQ(y[0], 1.0f);
  for (int i = 1; i < 24000; ++i) ASSERT_EQ(y[static_cast<std::size_t>(i)], 0.0f) << i;
  // Nothing is repeating yet when the impulse is written, so it is stored as exactly 1 and the
  // first echo equals mix without rounding.
  EXPECT_EQ(y[24000], delay.mix);
}

TEST_F(DelayFixture, TimeIsHeldBetweenTwentyMillisecondsAndTwoSeconds) {
  struct Case {
    float ms;
    int echoAt;
  };
  // At 48 samples per millisecond the 20 ms floor is 960 and the 2 s ceiling 96000; 250 ms lies
  // inside the limits and stays 12000.
  for (Case c : {Case{5.0f, 960}, Case{-40.0f, 960}, Case{3000.0f, 96000}, Case{250.0f, 12000}}) {
    delay.prepare(kRate);
    delay.configure(c.ms, 0.0f, 1.0f, 0.0f);
    delay.current = delay.target;  // skip the glide
    delay.xfPos = 1.0f;
    // The peak search starts at 1 to step over the dry impulse at 0.
    const std::vector<float> y = impulse(c.echoAt + 10);
    EXPECT_EQ(peak(y, 1, c.echoAt + 10).first, c.echoAt) << c.ms;
  }
}

TEST_F(DelayFixture, SmallMovesGlideWithATenthOfASecondTimeConstant) {
  delay.configure(500.0f, 0.4f, 0.3f, 0.0f);  // the prepared time: nothing moves
  EXPECT_EQ(delay.xfPos, 1.0f);
  delay.configure(450.0f, 0.4f, 0.3f, 0.0f);  // 50 ms: glide
  EXPECT_EQ(delay.xfPos, 1.0f);
  EXPECT_EQ(delay.target, 21600.0f);
  impulse(4800);  // 0.1 s
  // The gap starts at 24000 - 21600 = 2400 samples. After one time constant about 883 should
  // remain, and the tolerance of 0.01 allows 24 either way.
  EXPECT_NEAR((delay.current - 21600.0) / 2400.0, std::exp(-1.0), 0.01);
}

TEST_F(DelayFixture, BigJumpsCrossfadeOverFortyMilliseconds) {
  delay.configure(200.0f, 0.4f, 0.3f, 0.0f);  // 300 ms jump
  // A big jump moves current to the new time at once, 200 ms or 9600 samples, and keeps the old
  // 24000 in xfFrom so that both taps can be blended while xfPos climbs from 0 to 1.
  EXPECT_EQ(delay.xfPos, 0.0f);
  EXPECT_EQ(delay.xfFrom, 24000.0f);
  EXPECT_EQ(delay.current, 9600.0f);
  // The fade lasts 1920 samples, so it must still be running after 1919. The two further samples
  // below leave one spare for rounding in the summed steps.
  impulse(1919);
  EXPECT_LT(delay.xfPos, 1.0f);
  // A second big jump during the fade only moves the target.
  delay.configure(1000.0f, 0.4f, 0.3f, 0.0f);
  EXPECT_EQ(delay.current, 9600.0f);
  EXPECT_EQ(delay.target, 48000.0f);
  impulse(2);
  EXPECT_EQ(delay.xfPos, 1.0f);
  // After the fade, the glide takes it there.
  impulse(2 * 48000);
  // Two seconds are twenty time constants, which shrink the gap of 38400 samples to far less than
  // one.
  EXPECT_NEAR(delay.current, 48000.0f, 1.0f);
}

TEST_F(DelayFixture, BypassedItKeepsTheDryAndLetsRepeatsDieAtMostAtEightyFivePercent) {
  delay.configure(100.0f, 1.0f, 1.0f, 0.0f);  // feedback knob at most: 1.05 when engaged
  delay.current = delay.target;
  delay.xfPos = 1.0f;
  // One engaged frame puts an impulse into the line. All later frames run with e at 0, which keeps
  // the noise out and holds the feedback to 0.85.
  delay.process(1.0f, 1.0f, 1.0f);
  std::vector<float> y;
  const std::vector<float> x = noise(48000, 3);
  for (float v : x) y.push_back(delay.process(v, v, 0.0f).l - v);  // the wet part only
  // Echoes every 4800 samples; the feedback filters never add energy and tanh never grows a
  // value, so each echo holds at most 0.85^2 of the energy of the one before.
  const auto energy = [&](int k) {
    double e = 0.0;
    // Each window is centred on an echo and reaches half a spacing to either side, so windows
    // neither overlap nor leave gaps. The last, k = 8, ends at 40800, inside the 48000 samples.
    for (int i = 4800 * k - 2400; i < 4800 * k + 2400; ++i)
      e += double(y[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(i)]);
    return e;
  };
  double previous = energy(1);
  // Without this floor a silent delay would pass every ratio check below.
  ASSERT_GT(previous, 0.25);
  for (int k = 2; k < 9; ++k) {
    const double e = energy(k);
    EXPECT_LE(e, 0.85 * 0.85 * previous) << k;
    previous = e;
  }
}

// The 30000 samples outlast the prepared delay of 24000, so anything that had been stored would
// come back and break the exact match.
TEST_F(DelayFixture, NothingEntersWhileBypassed) {
  const std::vector<float> x = noise(30000, 4);
  for (float v : x) {
    const Stereo y = delay.process(v, -v, 0.0f);
    ASSERT_EQ(y.l, v);
    ASSERT_EQ(y.r, -v);
  }
}

TEST_F(DelayFixture, ReadsBelowTwoSamplesReadAtTwo) {
  delay.current = delay.target = 0.5f;
  delay.mix = 1.0f;
  const std::vector<float> y = impulse(5);
  EXPECT_EQ(y[2], 1.0f);  // read before the write: two samples back
  EXPECT_EQ(y[1], 0.0f);
}

TEST_F(DelayFixture, ChunksGiveTheSampleBySampleBits) {
  delay.configure(330.0f, 0.9f, 0.5f, 1.0f);
  // Copied after configure, so both start from the same lines, filters and glide state.
  Delay single = delay;
  const std::vector<float> x = noise(48000, 5);
  // The noise length must be a multiple of kMaxChunk, since every pass reads a full chunk.
  for (std::size_t i = 0; i < x.size(); i += kMaxChunk) {
    float l[kMaxChunk], r[kMaxChunk], e[kMaxChunk];
    for (int j = 0; j < kMaxChunk; ++j) {
      l[j] = x[i + static_cast<std::size_t>(j)];
      r[j] = -l[j];
      // The drop to 0.2 lowers the feedback cap from 1.05 to 0.89 partway through.
      e[j] = i < 20000 ? 1.0f : 0.2f;
    }
    delay.processBlock(l, r, e, kMaxChunk);
    for (int j = 0; j < kMaxChunk; ++j) {
      const Stereo y = single.process(x[i + static_cast<std::size_t>(j)], -x[i + static_cast<std::size_t>(j)], e[j]);
      ASSERT_EQ(l[j], y.l);
      ASSERT_EQ(r[j], y.r);
    }
    // Both kernels change after the same chunk has been compared, so they stay in step. The branch
    // is reached only if kMaxChunk divides 9600.
    if (i == 9600) {  // a jump and a crossfade in the middle
      delay.configure(1200.0f, 0.9f, 0.5f, 1.0f);
      single.configure(1200.0f, 0.9f, 0.5f, 1.0f);
    }
  }
}

TEST(Chorus, ReadsBelowTwoSamplesReadAtTwo) {
  Chorus chorus;
  chorus.prepare(kRate);
  // A base below the limit with no depth keeps every read at the lower bound, and a blend of 1
  // leaves no dry signal in the output.
  chorus.baseL = chorus.baseR = 0.3f;
  chorus.depth = 0.0f;
  chorus.blend = 1.0f;
  float previous = 0.0f;
  for (float v : noise(100, 6)) {
    // Written first, then read two back: the previous input.
    EXPECT_EQ(chorus.process(v, v).l, previous);
    previous = v;
  }
}

TEST(Chorus, BlendZeroIsDry) {
  Chorus chorus;
  chorus.prepare(kRate);
  chorus.configure(0.7f, 1.0f, 0.5f, 0.0f, kRate);
  for (float v : noise(1000, 7)) {
    const Stereo y = chorus.process(v, 0.5f * v);
    ASSERT_EQ(y.l, v);
    ASSERT_EQ(y.r, 0.5f * v);
  }
}

TEST(Fuzz, ClipStaysWithinTwoThirdsAndTheOutputIsBounded) {
  // The sweep goes far past the clipping range on both sides, so the flat ends are tested as well
  // as the curve.
  for (float x = -50.0f; x <= 50.0f; x += 0.01f) {
    ASSERT_LE(std::fabs(Fuzz::clip(x)), 2.0f / 3.0f);
  }
  Fuzz fuzz;
  fuzz.prepare(kRate);
  fuzz.configure(1.0f, 0.5f, 1.0f);
  float worst = 0.0f;
  for (float v : noise(48000, 8)) worst = std::max(worst, std::fabs(fuzz.process(1000.0f * v)));
  EXPECT_TRUE(std::isfinite(worst));
  EXPECT_LT(worst, 2.0f);
}

// With the knobs high, any bias, offset or added noise in a kernel would show as a nonzero sample.
TEST(SilentKernels, SilenceGivesExactlyZero) {
  Overdrive drive;
  drive.prepare(kRate);
  drive.configure(1.0f, 1.0f, 1.0f, kRate);
  Fuzz fuzz;
  fuzz.prepare(kRate);
  fuzz.configure(1.0f, 0.3f, 1.0f);
  Compressor comp;
  comp.configure(1.0f, 1.0f, kRate);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(drive.process(0.0f), 0.0f);
    ASSERT_EQ(fuzz.process(0.0f), 0.0f);
    ASSERT_EQ(comp.process(0.0f), 0.0f);
  }
}

TEST(Compressor, SustainLowersTheThresholdAndLengthensTheRelease) {
  Compressor c;
  c.configure(0.0f, 1.0f, kRate);
  EXPECT_EQ(c.thresholdDb, -15.0f);
  EXPECT_EQ(c.makeupDb, 0.0f);
  // A one-pole coefficient for 60 ms: 2880 samples give about 0.000347. Full sustain stretches
  // this to 28800 samples and a coefficient about ten times smaller, which means a slower release.
  EXPECT_FLOAT_EQ(c.releaseC, 1.0f - std::exp(-1.0f / (0.06f * kRate)));
  c.configure(1.0f, 1.0f, kRate);
  EXPECT_EQ(c.thresholdDb, -35.0f);
  EXPECT_EQ(c.makeupDb, 18.0f);
  EXPECT_FLOAT_EQ(c.releaseC, 1.0f - std::exp(-1.0f / (0.6f * kRate)));
  EXPECT_EQ(c.level, 2.0f);
}

struct ReverbFixture : ::testing::Test {
  Reverb reverb;
  DenormalGuard guard;
  void SetUp() override { reverb.prepare(kRate); }
};

TEST_F(ReverbFixture, MixSetsTheDryLevel) {
  struct Case {
    float mix;
    float dry;
  };
  // The points follow min(1, 4 * (1 - mix)): the dry signal stays full up to 0.75, and at 0.875 it
  // is 4 * 0.125 = 0.5.
  for (Case c : {Case{0.0f, 1.0f}, Case{0.75f, 1.0f}, Case{0.875f, 0.5f}, Case{1.0f, 0.0f}}) {
    reverb.configure(0.5f, 0.5f, 0.3f, c.mix, 1);
    EXPECT_FLOAT_EQ(reverb.dry, c.dry) << c.mix;
    reverb.reset();
    // Bypassed and empty: only the dry part comes out.
    for (float v : noise(500, 9)) ASSERT_FLOAT_EQ(reverb.process(v, v, 0.0f).l, c.dry * v);
  }
}

TEST_F(ReverbFixture, TheWetPathHasNoDc) {
  reverb.configure(1.0f, 0.5f, 0.0f, 1.0f, 2);
  float y = 0.0f;
  // At full mix the dry level is 0, so whatever is left after ten seconds of constant input comes
  // from the wet path. Only the last sample is kept, once the onset has had time to fade.
  for (int i = 0; i < 10 * 48000; ++i) y = reverb.process(0.5f, 0.5f, 1.0f).l;
  EXPECT_NEAR(y, 0.0f, 0.01f);
}

TEST_F(ReverbFixture, DecayNeverExceedsTheTankLimit) {
  for (int mode : {0, 1, 2})
    for (float knob : {0.0f, 0.5f, 1.0f}) {
      reverb.configure(knob, 0.5f, 0.3f, 0.5f, mode);
      // The decay must stay below one for the tail to die away, in every mode and at both ends of
      // the knob.
      EXPECT_LE(reverb.decay, 0.985f);
      EXPECT_GT(reverb.decay, 0.0f);
    }
}

TEST_F(ReverbFixture, ABypassedPlateKeepsItsTailRinging) {
  reverb.configure(0.8f, 0.6f, 0.3f, 1.0f, 1);
  for (float v : noise(4800, 10)) reverb.process(v, v, 1.0f);
  double energy = 0.0;
  for (int i = 0; i < 48000; ++i) {
    // Input and engagement are both zero, so all the energy summed here comes from the tail built
    // up in the 0.1 s of noise.
    const Stereo y = reverb.process(0.0f, 0.0f, 0.0f);
    energy += double(y.l * y.l + y.r * y.r);
  }
  EXPECT_GT(energy, 1.0);
}

TEST_F(ReverbFixture, ChunksGiveTheSampleBySampleBits) {
  for (float rate : {44100.0f, 192000.0f}) {
    reverb.prepare(rate);
    reverb.configure(0.7f, 0.4f, 1.0f, 0.6f, 0);
    Reverb single = reverb;
    const std::vector<float> x = noise(20000, 11);
    // Stops before a partial chunk, so the noise length need not be a multiple of kMaxChunk.
    for (std::size_t i = 0; i + kMaxChunk <= x.size(); i += kMaxChunk) {
      float l[kMaxChunk], r[kMaxChunk], e[kMaxChunk];
      for (int j = 0; j < kMaxChunk; ++j) {
        l[j] = x[i + static_cast<std::size_t>(j)];
        r[j] = 0.25f * l[j];
        e[j] = 0.9f;
      }
      reverb.processBlock(l, r, e, kMaxChunk);
      for (int j = 0; j < kMaxChunk; ++j) {
        const float v = x[i + static_cast<std::size_t>(j)];
        const Stereo y = single.process(v, 0.25f * v, 0.9f);
        ASSERT_EQ(l[j], y.l);
        ASSERT_EQ(r[j], y.r);
      }
    }
  }
}

}  // namespace
}  // namespace k72

// Filter designs, delay-line reads, the fast tanh and sine, and the denormal guard.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "src/dsp/AllpassDelay.h"
#include "src/dsp/Biquad.h"
#include "src/dsp/DenormalGuard.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"
#include "src/dsp/SVF.h"
#include "src/dsp/Simd.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace k72 {
namespace {

// Uses EXPECT so that one failure still reports the other coefficients. The comparison allows a
// few units in the last place, because one side may reach its frequency by a rounded product such
// as 0.45f * 44100.0f.
void expectSameCoefficients(const Biquad& a, const Biquad& b) {
  EXPECT_FLOAT_EQ(a.b0, b.b0);
  EXPECT_FLOAT_EQ(a.b1, b.b1);
  EXPECT_FLOAT_EQ(a.b2, b.b2);
  EXPECT_FLOAT_EQ(a.a1, b.a1);
  EXPECT_FLOAT_EQ(a.a2, b.a2);
}

// Exact equality over successive samples of one section: before a design is set, neither the
// coefficients nor the state left by the previous sample may change the output.
TEST(Biquad, NewSectionPassesItsInput) {
  Biquad b;
  for (float x : {0.0f, 1.0f, -0.25f, 3.5f}) EXPECT_EQ(b(x), x);
}

// Each pair designs one filter above the limit and one exactly on it, so equal coefficients prove
// the clamp: 0.45 * 48000 = 21600, 0.45 * 96000 = 43200 and 0.45 * 192000 = 86400.
TEST(Biquad, DesignsClampTheirFrequencyAt045TimesTheRate) {
  Biquad asked, clamped;
  asked.setLowPass(30000.0f, 0.7f, 48000.0f);
  clamped.setLowPass(21600.0f, 0.7f, 48000.0f);
  expectSameCoefficients(asked, clamped);
  asked.setHighPass(1e9f, 0.7f, 44100.0f);
  clamped.setHighPass(0.45f * 44100.0f, 0.7f, 44100.0f);
  expectSameCoefficients(asked, clamped);
  asked.setHighShelf(90000.0f, 6.0f, 96000.0f);
  clamped.setHighShelf(43200.0f, 6.0f, 96000.0f);
  expectSameCoefficients(asked, clamped);
  asked.setPeaking(1e6f, 1.0f, 3.0f, 192000.0f);
  clamped.setPeaking(86400.0f, 1.0f, 3.0f, 192000.0f);
  expectSameCoefficients(asked, clamped);
}

// At 0 dB the numerator equals the denominator, so poles and zeros cancel. The recursion still
// rounds at every step, which is why the samples are compared with a tolerance and not for
// equality.
TEST(Biquad, ZeroDecibelShelfIsAnIdentity) {
  Biquad shelf;
  shelf.setHighShelf(2000.0f, 0.0f, 48000.0f);
  EXPECT_FLOAT_EQ(shelf.b0, 1.0f);
  EXPECT_FLOAT_EQ(shelf.b1, shelf.a1);
  EXPECT_FLOAT_EQ(shelf.b2, shelf.a2);
  for (int i = 0; i < 200; ++i) {
    const float x = std::sin(0.37f * static_cast<float>(i));
    EXPECT_NEAR(shelf(x), x, 1e-5f);
  }
}

TEST(Biquad, LowPassPassesDcAndHighPassBlocksIt) {
  Biquad lp, hp;
  lp.setLowPass(1000.0f, 0.7f, 48000.0f);
  hp.setHighPass(1000.0f, 0.7f, 48000.0f);
  float yl = 0.0f, yh = 0.0f;
  // 20000 samples are about 0.42 s at 48 kHz, long enough for the start-up transient of a 1 kHz
  // filter to die away. Only the last outputs are checked.
  for (int i = 0; i < 20000; ++i) {
    yl = lp(1.0f);
    yh = hp(1.0f);
  }
  EXPECT_NEAR(yl, 1.0f, 1e-4f);
  EXPECT_NEAR(yh, 0.0f, 1e-4f);
}

// Runs a stereo section beside two scalar ones of the same design, through a reset and on: every output
// of lanes 0 and 1 has the scalar section's bits.
template <typename Stereo>
void expectLanesMatchScalar(const BasicBiquad<typename Stereo::T>& design) {
  using T = typename Stereo::T;
  BasicBiquad<T> left = design, right = design;
  Stereo stereo;
  stereo.set(design);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 500; ++i) {
      const T l = std::sin(T(0.05) * static_cast<T>(i)), r = std::cos(T(0.013) * static_cast<T>(i));
      // Takes the vector type from the section's own state, so the float and double sections share
      // this helper. The braces zero any lane not set below.
      decltype(stereo.x1) x{};
      x[0] = l;
      x[1] = r;
      const auto y = stereo(x);
      ASSERT_EQ(y[0], left(l)) << pass << " " << i;
      ASSERT_EQ(y[1], right(r)) << pass << " " << i;
    }
    // The second pass replays the same input from cleared state, so a reset that left something
    // behind in only one kind of section would break the equality.
    stereo.reset();
    left.reset();
    right.reset();
  }
}

// Covers both precisions. The 10 Hz cut at 384 kHz puts the poles very close to 1, where
// coefficient rounding matters most, hence the double section.
TEST(Biquad, StereoSectionsMatchTheScalarOneInEachLane) {
  Biquad peak;
  peak.setPeaking(800.0f, 0.8f, 2.0f, 48000.0f);
  expectLanesMatchScalar<StereoBiquad>(peak);
  BiquadD lowCut;
  lowCut.setHighPass(10.0, 0.7, 384000.0);
  expectLanesMatchScalar<StereoBiquadD>(lowCut);
}

TEST(SVF, LowPassHasUnityGainAtDc) {
  SVF f;
  f.set(SVF::gainFor(500.0f, 48000.0f), 1.2f);
  float y = 0.0f;
  for (int i = 0; i < 20000; ++i) y = f.lowPass(1.0f);
  EXPECT_NEAR(y, 1.0f, 1e-4f);
}

// A line holding 1, 2, 3, ... (the newest sample last).
FracDelayLine rampLine(int capacity, int count) {
  // After count writes, a whole delay d reads count + 1 - d, as long as d is within the readable
  // range. With count 100, d = 62 gives 39.
  FracDelayLine line;
  line.prepare(capacity);
  for (int i = 1; i <= count; ++i) line.write(static_cast<float>(i));
  return line;
}

// 100 writes into 64 slots have already wrapped the ring, so these reads also cover the wrap.
TEST(FracDelayLine, ReadsAtTheExactEdgeValues) {
  const FracDelayLine line = rampLine(64, 100);  // newest 100, capacity 64
  ASSERT_EQ(line.capacity(), 64);
  EXPECT_EQ(line.read(1.0f), 100.0f);           // d = 1 is the sample just written
  EXPECT_EQ(line.read(0.5f), line.read(1.0f));  // below 1 reads as 1
  EXPECT_EQ(line.read(-7.0f), 100.0f);
  // A NaN fails every ordered comparison, so a clamp must be arranged to send it to a limit; here
  // it has to land on 1.
  EXPECT_EQ(line.read(std::numeric_limits<float>::quiet_NaN()), 100.0f);
  EXPECT_EQ(line.read(62.0f), 100.0f - 61.0f);     // N - 2
  EXPECT_EQ(line.read(500.0f), line.read(62.0f));  // beyond N - 2 reads as N - 2
  EXPECT_EQ(line.read(std::numeric_limits<float>::infinity()), line.read(62.0f));
  // A quarter of the way from the sample 2 behind (99) toward the one 3 behind (98).
  EXPECT_FLOAT_EQ(line.read(2.25f), 98.75f);
}

TEST(FracDelayLine, ClearZeroesAndRewinds) {
  FracDelayLine line = rampLine(16, 5);
  line.clear();
  EXPECT_EQ(line.writePos, 0);
  // The range ends at 14, the N - 2 limit of a 16-sample line, and the half steps also read
  // between neighbouring samples.
  for (float d = 1.0f; d <= 14.0f; d += 0.5f) EXPECT_EQ(line.read(d), 0.0f);
}

TEST(FracDelayLine, CapacityRoundsUpToAPowerOfTwo) {
  // Covers the minimum of 4, a power of two that stays as it is, and 262145 = 2^18 + 1, which has
  // to go up to 2^19.
  for (auto [asked, expected] : std::vector<std::pair<int, int>>{{1, 4}, {5, 8}, {8, 8}, {9, 16}, {262145, 524288}}) {
    FracDelayLine line;
    line.prepare(asked);
    EXPECT_EQ(line.capacity(), expected) << asked;
  }
}

TEST(AllpassDelay, ImpulseResponseIsTheSchroederAllpass) {
  AllpassDelay ap;
  ap.prepare(64);
  ap.delaySamples = 10.0f;
  ap.g = 0.5f;
  std::vector<float> y;
  for (int i = 0; i < 400; ++i) y.push_back(ap(i == 0 ? 1.0f : 0.0f));
  // -g now, then (1 - g^2) g^(k-1) every D samples (the first read lands one period after the write).
  EXPECT_FLOAT_EQ(y[0], -0.5f);
  // With g = 0.5, 1 - g^2 = 0.75, and each further period of 10 samples halves it: 0.75, 0.375,
  // 0.1875.
  EXPECT_FLOAT_EQ(y[10], 0.75f);
  EXPECT_FLOAT_EQ(y[20], 0.375f);
  EXPECT_FLOAT_EQ(y[30], 0.1875f);
  // An all-pass keeps the energy of its input: 0.25 from the first sample plus 0.5625 / (1 - 0.25)
  // = 0.75 from the echoes. After 400 samples the missing tail is negligible.
  double energy = 0.0;
  for (float v : y) energy += double(v * v);
  EXPECT_NEAR(energy, 1.0, 1e-5);
}

TEST(DspMath, FastTanhStaysWithinAFewUlpsAndNeverPassesOne) {
  double worst = 0.0;
  for (float x = -12.0f; x <= 12.0f; x += 0.000731f) {
    const float y = fastTanh(x);
    ASSERT_LE(std::fabs(y), 1.0f);
    worst = std::max(worst, std::fabs(static_cast<double>(y) - std::tanh(static_cast<double>(x))));
    // The function must be odd to the last bit, not just within the error bound.
    ASSERT_EQ(fastTanh(-x), -y);
  }
  EXPECT_LT(worst, 4e-7);
  EXPECT_EQ(fastTanh(0.0f), 0.0f);
  EXPECT_EQ(fastTanh(3e38f), 1.0f);
  EXPECT_EQ(fastTanh(-std::numeric_limits<float>::infinity()), -1.0f);
  // Small arguments keep their relative precision.
  EXPECT_NEAR(fastTanh(1e-6f) / 1e-6f, 1.0f, 1e-6f);
}

TEST(DspMath, VectorTanhGivesTheScalarBits) {
  for (float x = -10.0f; x <= 10.0f; x += 0.0137f) {
    // Each lane gets a different argument, so swapped lanes would show, and 2x reaches 20, well
    // into saturation.
    const V4 v = tanhApprox(V4{x, -x, 0.5f * x, 2.0f * x});
    ASSERT_EQ(v[0], fastTanh(x));
    ASSERT_EQ(v[1], fastTanh(-x));
    ASSERT_EQ(v[2], fastTanh(0.5f * x));
    ASSERT_EQ(v[3], fastTanh(2.0f * x));
  }
  // The clamps at the ends: infinities saturate, a NaN stays a NaN in a lane as in a scalar.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const V4 ends = tanhApprox(V4{inf, -inf, nan, 0.0f});
  EXPECT_EQ(ends[0], 1.0f);
  EXPECT_EQ(ends[1], -1.0f);
  // NaN never compares equal to itself, so this lane needs isnan instead of EXPECT_EQ.
  EXPECT_TRUE(std::isnan(ends[2]));
  EXPECT_TRUE(std::isnan(fastTanh(nan)));
  EXPECT_EQ(ends[3], 0.0f);
}

TEST(DspMath, FastSineFollowsTheSineOfThePhase) {
  double worst = 0.0;
  for (double p = 0.0; p < 1.0; p += 0.000119) {
    // The phase counts in cycles, not radians: p = 0.25 is the peak of the sine. The reference is
    // computed in double so that its own error does not count.
    worst = std::max(worst, std::fabs(double(fastSin2Pi(p)) - std::sin(6.283185307179586 * p)));
  }
  EXPECT_LT(worst, 3e-7);
  EXPECT_EQ(fastSin2Pi(0.0), 0.0f);
}

// A plain cast of an out-of-range or NaN value to int is undefined behaviour in C++. saturatingInt
// pins such values to the int32 limits, turns NaN into the fallback (0 unless given) and otherwise
// truncates toward zero, so -2.7 becomes -2.
TEST(DspMath, SaturatingConversionsNeverOverflow) {
  EXPECT_EQ(saturatingInt(3e38f), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(saturatingInt(-1e39), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(saturatingInt(std::numeric_limits<float>::infinity()), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(saturatingInt(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(saturatingInt(std::numeric_limits<double>::quiet_NaN(), 7), 7);
  EXPECT_EQ(saturatingInt(57600.9f), 57600);
  EXPECT_EQ(saturatingInt(-2.7), -2);
  EXPECT_EQ(sanitize(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 0.35f), 0.35f);
  // Infinity takes the fallback like NaN, while finite values out of range go to the nearer limit.
  EXPECT_EQ(sanitize(std::numeric_limits<float>::infinity(), 0.0f, 1.0f, 0.35f), 0.35f);
  EXPECT_EQ(sanitize(3.0f, 0.0f, 1.0f, 0.35f), 1.0f);
  EXPECT_EQ(sanitize(-2.0f, 0.0f, 1.0f, 0.35f), 0.0f);
}

#if defined(__SSE__) || defined(__x86_64__)
TEST(DenormalGuard, FlushesDenormalsWhileInScopeAndRestores) {
  const unsigned before = _mm_getcsr();
  {
    DenormalGuard guard;
    // In the SSE control register 0x8000 flushes denormal results to zero and 0x0040 reads
    // denormal inputs as zero.
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
    // volatile keeps the compiler from folding the product at build time, where the register has
    // no effect.
    volatile float tiny = 1e-38f;
    volatile float smaller = tiny * 1e-5f;  // a denormal result, flushed
    EXPECT_EQ(smaller, 0.0f);
  }
  // Compares the whole register, so bits that were set before the scope must survive too.
  EXPECT_EQ(_mm_getcsr(), before);
}
#endif

}  // namespace
}  // namespace k72

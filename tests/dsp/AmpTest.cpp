// The amp: tone stack stability, cabinet convolution against a plain one, cabinet choice, spring, silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "src/dsp/AmpSim.h"
#include "src/dsp/CabIR.h"
#include "src/dsp/CabSim.h"
#include "src/dsp/DenormalGuard.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/Fuzz.h"
#include "src/dsp/Overdrive.h"
#include "src/dsp/ToneStack.h"
#include "tests/support/TestSignals.h"

namespace k72 {
namespace {

using k72test::noise;

// Roots of z^3 + a1 z^2 + a2 z + a3 (Durand-Kerner), as magnitudes.
std::vector<double> poleRadii(double a1, double a2, double a3) {
  using C = std::complex<double>;
  // The three starting guesses are distinct, since the update divides by their differences, and
  // complex, since with real coefficients real guesses would stay real and never reach a conjugate
  // pair of poles.
  C z[3] = {C(0.4, 0.9), C(0.4, 0.9) * C(0.4, 0.9), C(0.4, 0.9) * C(0.4, 0.9) * C(0.4, 0.9)};
  const auto p = [&](C x) { return ((x + a1) * x + a2) * x + a3; };
  // A fixed count of rounds with no convergence test. Each root is updated in place, so the next
  // one in the same round already uses the improved value.
  for (int it = 0; it < 500; ++it)
    for (int i = 0; i < 3; ++i) {
      // The product of the distances to the other two estimates; for a cubic with leading
      // coefficient 1 it stands in for the derivative in a Newton-like step.
      C d = 1.0;
      for (int j = 0; j < 3; ++j)
        if (j != i) d *= z[i] - z[j];
      z[i] -= p(z[i]) / d;
    }
  return {std::abs(z[0]), std::abs(z[1]), std::abs(z[2])};
}

TEST(ToneStack, PolesStayInsideTheUnitCircleAtEveryRate) {
  for (float sr : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    for (int t = 0; t <= 10; ++t)
      for (int b = 0; b <= 10; ++b) {
        ToneStack s;
        s.update(0.1f * static_cast<float>(t), 0.1f * static_cast<float>(b), sr);
        // The feedback coefficients 1, a1, a2, a3 in powers of 1/z become the cubic in poleRadii
        // once multiplied by z^3. A radius of 1 or more would mean a response that does not die
        // away, so 4 rates times 121 knob positions are checked one by one.
        for (double r : poleRadii(s.a1, s.a2, s.a3))
          ASSERT_LT(r, 1.0) << "sr " << sr << " treble " << t << " bass " << b;
      }
}

TEST(ToneStack, KnobEndsClampToTheirLimits) {
  ToneStack a, b;
  a.update(0.0f, 0.5f, 48000.0f);
  b.update(0.02f, 0.5f, 48000.0f);
  // Exact equality is fair here: once clamped, both knob values are the same number and go through
  // the same arithmetic. It needs the lower treble limit at 0.02 or above and, further down, the
  // upper bass limit at 0.98 or below.
  EXPECT_EQ(a.b0, b.b0);
  EXPECT_EQ(a.a3, b.a3);
  a.update(0.5f, 1.0f, 48000.0f);
  b.update(0.5f, 0.98f, 48000.0f);
  EXPECT_EQ(a.b1, b.b1);
  EXPECT_EQ(a.a2, b.a2);
}

TEST(ToneStack, BothLanesRunTheSameFilter) {
  ToneStack s;
  s.update(0.6f, 0.4f, 48000.0f);
  for (int i = 0; i < 200; ++i) {
    const double x = std::sin(0.1 * i);
    const V2d y = s(V2d{x, x});
    // Compared bit for bit, since equal inputs through the same operations leave no room for
    // rounding differences; one coefficient or state differing between the lanes would show.
    ASSERT_EQ(y[0], y[1]);
  }
}

// The reference for the convolver tests. The bound k <= n treats the input before sample 0 as
// silence, and the output is as long as the input, so the tail is dropped. Sums run in double and
// are rounded to float once per sample.
std::vector<float> naiveConvolution(const std::vector<float>& x, const std::vector<float>& h) {
  std::vector<float> y(x.size(), 0.0f);
  for (std::size_t n = 0; n < x.size(); ++n) {
    double acc = 0.0;
    for (std::size_t k = 0; k < h.size() && k <= n; ++k)
      acc += static_cast<double>(h[k]) * static_cast<double>(x[n - k]);
    y[n] = static_cast<float>(acc);
  }
  return y;
}

// Runs the convolver in uneven chunks, as hosts split their buffers.
std::vector<float> runConvolver(CabIR& ir, const std::vector<float>& x) {
  std::vector<float> y;
  // No entry may exceed kMaxChunk, the size of buf. The eight lengths add up to 75, an odd number,
  // so the chunk edges keep shifting against any power-of-two block inside the convolver.
  const int chunks[] = {1, 16, 5, 16, 3, 11, 16, 7};
  std::size_t pos = 0;
  for (int c = 0; pos < x.size(); ++c) {
    // The last chunk is cut to what is left of x, so the output comes out exactly as long as the
    // input.
    const int n = std::min<int>(chunks[c % 8], static_cast<int>(x.size() - pos));
    float buf[kMaxChunk] = {};
    std::copy(x.begin() + static_cast<long>(pos), x.begin() + static_cast<long>(pos) + n, buf);
    ir.processBlock(buf, n);
    y.insert(y.end(), buf, buf + n);
    pos += static_cast<std::size_t>(n);
  }
  return y;
}

TEST(CabIR, EqualsThePlainConvolutionWithinFloatRounding) {
  const std::vector<float> x = noise(5000, 99);
  // The lengths sit on both sides of 64 and just past 128, where splitting a response into blocks
  // is most easily off by one; 1 and 3 taps cover responses far shorter than a block.
  for (int taps : {1, 3, 63, 64, 65, 129, 1024}) {
    const std::vector<float> h = noise(taps, 7 + static_cast<uint32_t>(taps));
    CabIR ir(h);
    const std::vector<float> y = runConvolver(ir, x);
    const std::vector<float> ref = naiveConvolution(x, h);
    // The sum of |h| is the most the response can amplify a peak, so the allowed rounding error
    // grows with it instead of being one figure for 1 tap and for 1024.
    double scale = 0.0;
    for (float v : h) scale += static_cast<double>(std::fabs(v));
    for (std::size_t n = 0; n < x.size(); ++n) ASSERT_NEAR(y[n], ref[n], 2e-6 * scale) << taps << " taps, sample " << n;
  }
}

// A pair shares the response but never mixes the channels: each side is its own plain convolution,
// whatever the chunking, also across a reset.
TEST(CabIR, StereoPairConvolvesEachChannelOnItsOwn) {
  // The right side is much quieter than the left, so even a small leak from left to right stands
  // out against it.
  const std::vector<float> xl = noise(3000, 17), xr = noise(3000, 18, 0.1f);
  for (int taps : {3, 64, 65, 1024}) {
    const std::vector<float> h = noise(taps, 30 + static_cast<uint32_t>(taps));
    StereoCabIR ir(h);
    // Fills the history with opposite signals left and right, one sample at a time. 500 is no
    // multiple of 64, so a convolver working in blocks of that size would be reset in the middle
    // of one.
    for (float v : noise(500, 19)) {
      float l[kMaxChunk] = {v}, r[kMaxChunk] = {-v};
      ir.processBlock(l, r, 1);
    }
    // After this the pair must act as if newly built: the references below start from silence, so
    // anything left of the 500 samples would appear as an error.
    ir.reset();
    std::vector<float> yl, yr;
    const int chunks[] = {1, 16, 5, 16, 3, 11, 16, 7};
    for (std::size_t pos = 0, c = 0; pos < xl.size(); ++c) {
      const int n = std::min<int>(chunks[c % 8], static_cast<int>(xl.size() - pos));
      float l[kMaxChunk] = {}, r[kMaxChunk] = {};
      std::copy_n(xl.begin() + static_cast<long>(pos), n, l);
      std::copy_n(xr.begin() + static_cast<long>(pos), n, r);
      ir.processBlock(l, r, n);
      yl.insert(yl.end(), l, l + n);
      yr.insert(yr.end(), r, r + n);
      pos += static_cast<std::size_t>(n);
    }
    const std::vector<float> refL = naiveConvolution(xl, h), refR = naiveConvolution(xr, h);
    double scale = 0.0;
    for (float v : h) scale += static_cast<double>(std::fabs(v));
    for (std::size_t n = 0; n < xl.size(); ++n) {
      ASSERT_NEAR(yl[n], refL[n], 2e-6 * scale) << taps << " taps, left sample " << n;
      // Five times tighter than the left side, in keeping with the quieter right input.
      ASSERT_NEAR(yr[n], refR[n], 0.4e-6 * scale) << taps << " taps, right sample " << n;
    }
  }
}

TEST(CabIR, OneSampleAtATimeMatchesTheChunks) {
  const std::vector<float> x = noise(3000, 5), h = noise(300, 6);
  // Two convolvers with the same response but separate histories, so the chunked run cannot
  // disturb the single-sample one.
  CabIR a(h), b(h);
  const std::vector<float> chunked = runConvolver(a, x);
  for (std::size_t n = 0; n < x.size(); ++n) ASSERT_NEAR(b.process(x[n]), chunked[n], 1e-5f);
}

TEST(CabIR, EmptyResponsePassesTheInput) {
  // With no taps a plain convolution would give silence; CabIR instead hands the input through
  // unchanged, bit for bit and without limiting, as the 3.0 shows.
  CabIR ir{std::vector<float>{}};
  EXPECT_EQ(ir.size(), 0);
  for (float x : {0.5f, -1.0f, 3.0f}) EXPECT_EQ(ir.process(x), x);
}

TEST(CabIR, ResetForgetsThePast) {
  const std::vector<float> h = noise(500, 3);
  CabIR ir(h);
  // 777 samples are more than the 500 taps, so the whole history is filled before the reset.
  for (float x : noise(777, 4)) ir.process(x);
  ir.reset();
  // A single 1 followed by zeros reads the response back tap by tap, and anything surviving the
  // reset would be added to those taps.
  EXPECT_NEAR(ir.process(1.0f), h[0], 1e-6f);
  for (int n = 1; n < 500; ++n) ASSERT_NEAR(ir.process(0.0f), h[static_cast<std::size_t>(n)], 1e-6f) << n;
}

// The built-in cabinet runs its sections in transposed form: over uneven chunks it follows the
// same designs run frame by frame in direct form, both voicings, at 48 and 384 kHz, and a reset
// clears it. The two differ by float rounding, which at 384 kHz (the low-pass poles crowding 1)
// reaches a few 1e-5 in the direct form itself; the transposed form is the closer of the two to a
// double-precision run there.
TEST(CabSim, TransposedSectionsFollowTheDirectForm) {
  DenormalGuard guard;
  const std::vector<float> xl = noise(6000, 51), xr = noise(6000, 52, 0.2f);
  for (float rate : {48000.0f, 384000.0f}) {
    const float tolerance = rate > 48000.0f ? 6e-5f : 3e-6f;
    for (bool bass : {false, true}) {
      SCOPED_TRACE(testing::Message() << rate << (bass ? " bass" : " guitar"));
      CabSim cab;
      cab.configure(bass, rate);
      for (int pass = 0; pass < 2; ++pass) {
        // The copy brings the filter memories along with the designs, so each section is reset
        // before it runs. It is taken anew in each pass, so both passes compare from silence.
        CabSim direct = cab;  // the same designs; its sections run in direct form below
        direct.hp1.reset();
        direct.hp2.reset();
        direct.notch.reset();
        direct.presence.reset();
        direct.lp1.reset();
        direct.lp2.reset();
        const int chunks[] = {1, 3, 16, 5, 16, 7, 11};
        for (std::size_t pos = 0, c = 0; pos < xl.size(); ++c) {
          const int n = std::min<int>(chunks[c % 7], static_cast<int>(xl.size() - pos));
          float l[kMaxChunk] = {}, r[kMaxChunk] = {};
          std::copy_n(xl.begin() + static_cast<long>(pos), n, l);
          std::copy_n(xr.begin() + static_cast<long>(pos), n, r);
          cab.processBlock(l, r, n);
          // The inner loop advances pos itself, which is why the outer loop has no step for it;
          // adding one would skip frames.
          for (int j = 0; j < n; ++j, ++pos) {
            // The first three sections run on a pair of doubles; the result is then narrowed to
            // float for the last three. The reference has to keep this order and precision to stay
            // within the tolerance.
            const V2d low = direct.notch(direct.hp2(direct.hp1(V2d{xl[pos], xr[pos]})));
            const V4 want = direct.lp2(direct.lp1(direct.presence(V4{float(low[0]), float(low[1]), 0.0f, 0.0f})));
            ASSERT_NEAR(l[j], want[0], tolerance) << "left, frame " << pos;
            ASSERT_NEAR(r[j], want[1], tolerance) << "right, frame " << pos;
          }
        }
        cab.reset();  // the second pass starts from silence again
      }
    }
  }
}

// Each test gets its own fixture, so changes to the amp or the controls do not reach the next one.
// The guard is a member so that it covers SetUp and the whole test body.
struct AmpFixture : ::testing::Test {
  AmpSim amp;
  AmpControls controls;
  DenormalGuard guard;

  void SetUp() override {
    amp.prepare(48000.0f);
    amp.control(controls);
  }

  // Steps the controls on samples 0, 16, 32 and so on, so changed controls take effect at the
  // start of a run. The amp keeps its state between runs; a test that needs silence first must
  // call reset. The right input is the left times -0.5, which keeps the channels distinguishable.
  std::vector<Stereo> run(const std::vector<float>& x) {
    std::vector<Stereo> y;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (i % 16 == 0) amp.control(controls);
      y.push_back(amp.process(x[i], -0.5f * x[i]));
    }
    return y;
  }
};

TEST_F(AmpFixture, CabinetIndexOutsideTheBankPlaysTheBuiltInCabinet) {
  amp.setIRBank({noise(100, 1), noise(100, 2)});
  controls.cabIndex = 3;
  amp.control(controls);
  EXPECT_EQ(amp.irIndex, 0);
  // The valid index 2 in between makes the last check meaningful: -1 has to bring the amp back
  // from 2 to 0, not merely leave it at 0.
  controls.cabIndex = 2;
  amp.control(controls);
  EXPECT_EQ(amp.irIndex, 2);
  controls.cabIndex = -1;
  amp.control(controls);
  EXPECT_EQ(amp.irIndex, 0);
}

TEST_F(AmpFixture, ASmallerBankDropsAnIndexPastItsEnd) {
  amp.setIRBank({noise(10, 1), noise(10, 2), noise(10, 3), noise(10, 4), noise(10, 5)});
  controls.cabIndex = 4;
  amp.control(controls);
  ASSERT_EQ(amp.irIndex, 4);
  // No control step follows: setIRBank itself must drop the index, or audio processed before the
  // next step would reach for response 4 in a bank of two.
  amp.setIRBank({noise(10, 1), noise(10, 2)});
  EXPECT_EQ(amp.irIndex, 0);
}

TEST_F(AmpFixture, TheBassCabinetWinsOverAnImpulseResponse) {
  // Copied before the bank is set, so this amp has no response to fall back on and shows what the
  // bass cabinet gives by itself.
  AmpSim plain = amp;  // no bank: the built-in cabinets only
  amp.setIRBank({noise(256, 9)});
  amp.reset();
  controls.cabIndex = 1;
  controls.bassSpeaker = true;
  const std::vector<float> x = noise(2000, 11);
  const std::vector<Stereo> withIR = run(x);
  // run works on the member amp, so the amp without a bank is swapped in. The controls stay the
  // same, with cabIndex 1 now pointing outside an empty bank.
  std::swap(plain, amp);
  const std::vector<Stereo> bassOnly = run(x);
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(withIR[i].l, bassOnly[i].l);
    ASSERT_EQ(withIR[i].r, bassOnly[i].r);
  }
}

TEST_F(AmpFixture, SilenceGivesExactlyZeroWhateverTheSettings) {
  amp.setIRBank({noise(1024, 12)});
  for (int cab : {0, 1})
    for (bool bass : {false, true}) {
      // Assigning defaults first keeps one combination from inheriting values of the previous one.
      controls = {};
      controls.cabIndex = cab;
      controls.bassSpeaker = bass;
      controls.volume = 1.0f;
      controls.reverb = 1.0f;
      controls.tremIntensity = 1.0f;
      amp.reset();
      for (const Stereo& y : run(std::vector<float>(3000, 0.0f))) {
        ASSERT_EQ(y.l, 0.0f);
        // The right input is -0.0 here, from -0.5 times zero; a negative zero at the output would
        // pass as well, since it compares equal to 0.
        ASSERT_EQ(y.r, 0.0f);
      }
    }
}

TEST_F(AmpFixture, SpringRunsOnlyAboveAMixOfOneThousandth) {
  const std::vector<float> x = noise(64, 13);
  controls.reverb = 0.001f;
  run(x);
  EXPECT_EQ(amp.spring.comb1.writePos, 0) << "the spring must not run at 0.001";
  controls.reverb = 0.0011f;
  run(x);
  // One write per sample over 64 samples, counted from the 0 checked above, so the threshold
  // itself leaves the spring off and the first value above it turns it on.
  EXPECT_EQ(amp.spring.comb1.writePos, 64);
}

TEST(SpringReverb, RightOutputIsTheLeftThroughTheSixMillisecondAllpass) {
  SpringReverb spring;
  spring.prepare(48000.0f);
  AllpassDelay reference;
  reference.prepare(512);
  // 0.006 * 48000 is 288 samples, which fits the 512 prepared above. The gain and the delay must
  // equal the spring's own for the outputs to match bit for bit.
  reference.delaySamples = 0.006f * 48000.0f;
  reference.g = 0.5f;
  const std::vector<float> x = noise(4000, 21);
  // Without this flag a spring that stayed silent would pass, as zero equals zero on both sides.
  bool heard = false;
  for (float v : x) {
    const Stereo y = spring.process(v, 0.55f);
    ASSERT_EQ(y.r, reference(y.l));
    heard = heard || y.l != 0.0f;
  }
  EXPECT_TRUE(heard);
}

TEST(SpringReverb, ChunksGiveTheSampleBySampleBits) {
  SpringReverb a, b;
  a.prepare(44100.0f);
  b.prepare(44100.0f);
  const std::vector<float> x = noise(4096, 22);
  for (std::size_t i = 0; i < x.size(); i += kMaxChunk) {
    float l[kMaxChunk] = {}, r[kMaxChunk] = {};
    a.processBlock(&x[i], 0.6f, l, r, kMaxChunk);
    for (int j = 0; j < kMaxChunk; ++j) {
      const Stereo y = b.process(x[i + static_cast<std::size_t>(j)], 0.6f);
      ASSERT_EQ(l[j], y.l);
      ASSERT_EQ(r[j], y.r);
    }
    // Both wobbles move once per chunk, after the same sample. Advancing one of them at another
    // point would change its delays and break the bit-for-bit match.
    a.advanceWobble();
    b.advanceWobble();
  }
}

// The all-pass delays are split into whole and fractional parts only when they move: a spring that
// splits them afresh for every chunk gives the same bits while the wobble moves two of them.
TEST(SpringReverb, KeptDelaySplitsFollowTheWobble) {
  SpringReverb kept, fresh;
  kept.prepare(48000.0f);
  fresh.prepare(48000.0f);
  const std::vector<float> x = noise(8192, 24);
  for (std::size_t i = 0; i < x.size(); i += kMaxChunk) {
    float kl[kMaxChunk] = {}, kr[kMaxChunk] = {}, fl[kMaxChunk] = {}, fr[kMaxChunk] = {};
    // Emptying the kept splits forces this spring to work them out again in the next call, while
    // the other one relies on noticing that a delay moved. A split left stale after advanceWobble
    // would make the two outputs differ.
    fresh.apSplit = {};
    fresh.outSplit = {};
    kept.processBlock(&x[i], 0.5f, kl, kr, kMaxChunk);
    fresh.processBlock(&x[i], 0.5f, fl, fr, kMaxChunk);
    for (int j = 0; j < kMaxChunk; ++j) {
      ASSERT_EQ(kl[j], fl[j]) << "sample " << i + static_cast<std::size_t>(j);
      ASSERT_EQ(kr[j], fr[j]) << "sample " << i + static_cast<std::size_t>(j);
    }
    kept.advanceWobble();
    fresh.advanceWobble();
  }
  // If the delay had stayed at its base value, kept and fresh splits would agree trivially and the
  // loop would prove nothing.
  EXPECT_NE(kept.aps[2].delaySamples, kept.apBase[2]) << "the wobble must have moved the delay";
}

TEST_F(AmpFixture, ChunksGiveTheSampleBySampleBits) {
  controls.reverb = 0.4f;
  controls.tremIntensity = 0.5f;
  amp.control(controls);
  // Copied after the control step, so both amps start with the same settings, filter memories and
  // tremolo phase.
  AmpSim single = amp;
  const std::vector<float> x = noise(4096, 23);
  for (std::size_t i = 0; i < x.size(); i += kMaxChunk) {
    float l[kMaxChunk], r[kMaxChunk];
    for (int j = 0; j < kMaxChunk; ++j) {
      l[j] = x[i + static_cast<std::size_t>(j)];
      r[j] = 0.3f * l[j];
    }
    amp.processBlock(l, r, kMaxChunk);
    for (int j = 0; j < kMaxChunk; ++j) {
      const Stereo y = single.process(x[i + static_cast<std::size_t>(j)], 0.3f * x[i + static_cast<std::size_t>(j)]);
      ASSERT_EQ(l[j], y.l);
      ASSERT_EQ(r[j], y.r);
    }
    // Both amps get their control step after the same sample; one step more or less on either side
    // would put the tremolo gains apart.
    amp.control(controls);
    single.control(controls);
  }
}

TEST_F(AmpFixture, VolumeRedesignsTheBrightShelfAtTheNextControlStep) {
  controls.volume = 0.2f;
  amp.control(controls);
  // A copy, not a reference, because the next control step overwrites the coefficients in place.
  const V4 before = amp.bright.b0;
  controls.volume = 0.9f;
  amp.control(controls);
  EXPECT_NE(amp.bright.b0[0], before[0]);
  EXPECT_EQ(amp.lastVolume, 0.9f);
  // At full volume the shelf is flat.
  controls.volume = 1.0f;
  amp.control(controls);
  EXPECT_FLOAT_EQ(amp.bright.b0[0], 1.0f);
}

TEST_F(AmpFixture, TremoloGainFollowsItsPhaseOncePerControlStep) {
  controls.tremIntensity = 1.0f;
  controls.tremSpeed = 1.0f;  // 10 Hz
  float lo = 1.0f, hi = 0.0f;
  // The gain moves in control alone, so no audio is needed. At 16 frames a step, 300 steps are
  // 4800 frames, or 0.1 s at 48 kHz: one full cycle at 10 Hz, enough to meet both extremes.
  for (int i = 0; i < 300; ++i) {
    amp.control(controls);
    lo = std::min(lo, amp.tremGain);
    hi = std::max(hi, amp.tremGain);
  }
  // Full depth swings the gain down to 0 at the top of the (skewed) wave and up to
  // 1 - (0.5 - 0.35 / 1.3) at its bottom.
  EXPECT_NEAR(lo, 0.0f, 0.02f);
  // The bottom of the wave works out as 0.5 - 0.269 = 0.231, so the gain peaks near 0.769 and does
  // not reach 1 at full depth.
  EXPECT_NEAR(hi, 1.0f - (0.5f - 0.35f / 1.3f), 0.02f);
  controls.tremIntensity = 0.0f;
  amp.control(controls);
  EXPECT_EQ(amp.tremGain, 1.0f);
}

// The same cabinet, loaded at another render rate (and so brought to unit energy over more taps),
// keeps its loudness: a low note through the amp comes out within a decibel (3 dB louder per
// doubling of the rate without the level correction).
TEST(AmpSim, ImpulseResponseCabinetKeepsItsLevelAtEveryRate) {
  DenormalGuard guard;
  auto rmsAt = [](float rate) {
    // The tap count is fixed while the decay is set in seconds, so the response covers 21.3 ms at
    // 48 kHz but only 5.3 ms at 192 kHz.
    std::vector<float> h(1024);
    double energy = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
      const double t = double(n) / double(rate);
      h[n] = float(std::exp(-t / 0.002) * std::cos(6.283185307 * 900.0 * t));
      energy += double(h[n]) * double(h[n]);
    }
    // At twice the rate twice as many taps share the unit energy, so each shrinks by the root of 2
    // while their number doubles; a low note therefore gains the root of 2, the 3 dB that the amp
    // has to take back.
    for (float& v : h) v = float(double(v) / std::sqrt(energy));
    AmpSim amp;
    amp.prepare(rate);
    amp.setIRBank({h});
    AmpControls c;
    c.cabIndex = 1;
    c.reverb = 0.0f;
    const int frames = int(rate);
    double sum = 0.0;
    for (int i = 0; i < frames; ++i) {
      if (i % 16 == 0) amp.control(c);
      const float x = 0.02f * float(std::sin(6.283185307 * 220.0 * i / double(rate)));
      const Stereo y = amp.process(x, x);
      // Only the second half of the one-second render is measured, leaving out the settling of the
      // filters.
      if (i >= frames / 2) sum += double(y.l) * double(y.l);
    }
    return 10.0 * std::log10(sum / (frames / 2));
  };
  const double at48 = rmsAt(48000.0f);
  // The 1 dB limit is well below the 6 dB that two doublings, from 48 to 192 kHz, would add
  // without the correction.
  for (float rate : {44100.0f, 96000.0f, 192000.0f}) EXPECT_NEAR(rmsAt(rate), at48, 1.0) << rate;
}

// The low-frequency filters of the amp, the drive, the fuzz and the cabinets sound the same from
// 8 kHz to 384 kHz: a sine near each low corner keeps its 48 kHz level, and nothing runs away
// (a slow runaway shows within the seconds rendered).
TEST(RateIndependence, LowCornersKeepTheirLevelFrom8To384kHz) {
  DenormalGuard guard;
  using Kernel = std::function<float(float)>;
  // Each case pairs a test tone with a factory. make returns a newly prepared processor for the
  // given rate, so no state passes from one rate to the next.
  struct Case {
    const char* what;
    float hz, amplitude, seconds, toleranceDb;
    std::function<Kernel(float rate)> make;
  };
  const auto cabinet = [](bool bass) {
    return [bass](float rate) -> Kernel {
      // Held by shared pointer because std::function may copy its callable; the copies then share
      // one set of filter memories, which must last from sample to sample.
      auto c = std::make_shared<CabSim>();
      c->configure(bass, rate);
      return [c](float x) { return c->process(V4{x, x, 0.0f, 0.0f})[0]; };
    };
  };
  const Case cases[] = {
      {"amp", 110.0f, 0.3f, 2.5f, 0.5f,
       [](float rate) -> Kernel {
         auto amp = std::make_shared<AmpSim>();
         amp->prepare(rate);
         // The counter is shared for the same reason as the amp. It is tested before it is raised,
         // so the first sample already gets a control step.
         auto count = std::make_shared<int>(0);
         return [amp, count](float x) {
           if ((*count)++ % 16 == 0) amp->control(AmpControls{});
           return amp->process(x, x).l;
         };
       }},
      {"drive", 20.0f, 0.05f, 1.0f, 0.1f,
       [](float rate) -> Kernel {
         auto d = std::make_shared<Overdrive>();
         d->prepare(rate);
         d->configure(0.0f, 1.0f, 1.0f, rate);
         return [d](float x) { return d->process(x); };
       }},
      {"fuzz", 60.0f, 0.02f, 1.0f, 0.1f,
       [](float rate) -> Kernel {
         auto f = std::make_shared<Fuzz>();
         f->prepare(rate);
         f->configure(0.0f, 0.0f, 1.0f);
         return [f](float x) { return f->process(x); };
       }},
      {"guitar cabinet", 80.0f, 0.3f, 1.0f, 0.1f, cabinet(false)},
      {"bass cabinet, low cut", 35.0f, 0.3f, 1.0f, 0.1f, cabinet(true)},
      {"bass cabinet, low bump", 105.0f, 0.3f, 1.0f, 0.1f, cabinet(true)},
  };
  const auto levelDb = [](const Case& c, float rate) {
    Kernel k = c.make(rate);
    // Only the last quarter second counts, long enough for 5 cycles of the 20 Hz tone; the time
    // before it lets the filters settle and gives a slow runaway room to grow.
    const int total = int(c.seconds * rate), measured = int(0.25f * rate);
    double sum = 0.0;
    double phase = 0.0;
    for (int i = 0; i < total; ++i) {
      const float y = k(c.amplitude * float(std::sin(6.283185307179586 * phase)));
      phase += double(c.hz) / double(rate);
      // Keeping the phase within one turn holds the sine's argument small, so its precision does
      // not fall over the 960000 samples of the amp case at 384 kHz.
      if (phase >= 1.0) phase -= 1.0;
      // A NaN or infinity ends the render at once with a level far below the -300 dB that pure
      // silence gives, so it cannot slip into the sum.
      if (!std::isfinite(y)) return -1000.0;
      if (i >= total - measured) sum += double(y) * double(y);
    }
    // The tiny offset keeps the logarithm finite when the output is all zeros.
    return 10.0 * std::log10(sum / measured + 1e-30);
  };
  for (const Case& c : cases) {
    // Each level is compared with the same processor's own level at 48 kHz, so the test pins no
    // absolute loudness, only its independence from the rate.
    const double reference = levelDb(c, 48000.0f);
    for (float rate : {8000.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f})
      EXPECT_NEAR(levelDb(c, rate), reference, c.toleranceDb) << c.what << " at " << rate << " Hz";
  }
}

}  // namespace
}  // namespace k72

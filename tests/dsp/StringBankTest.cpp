// String synthesizer: pitch, queue limits and order, re-pluck hush, damping, silence, robustness.
#include "src/dsp/StringBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "src/dsp/DenormalGuard.h"
#include "tests/support/CountingAllocator.h"

namespace k72 {
namespace {

std::vector<float> render(StringBank& bank, int frames) {
  std::vector<float> out(static_cast<size_t>(frames));
  for (float& x : out) x = bank.renderSample();
  return out;
}

double rms(const std::vector<float>& x, size_t from, size_t count) {
  double sum = 0.0;
  for (size_t i = from; i < from + count; ++i) sum += double(x[i]) * double(x[i]);
  return std::sqrt(sum / double(count));
}

// Period in samples by normalised autocorrelation near the expected period, refined by a parabola.
double measurePeriod(const std::vector<float>& x, double expected) {
  const size_t window = x.size() / 2;
  auto corr = [&](int lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = 0; i < window; ++i) {
      const double a = x[i], b = x[i + size_t(lag)];
      xy += a * b;
      xx += a * a;
      yy += b * b;
    }
    return xy / std::sqrt(xx * yy + 1e-30);
  };
  const int lo = int(std::floor(expected * 0.97)), hi = int(std::ceil(expected * 1.03));
  int best = lo;
  double bestC = -2.0;
  for (int lag = lo; lag <= hi; ++lag) {
    const double c = corr(lag);
    if (c > bestC) {
      bestC = c;
      best = lag;
    }
  }
  const double cm = corr(best - 1), c0 = bestC, cp = corr(best + 1);
  return best + 0.5 * (cm - cp) / (cm - 2.0 * c0 + cp);
}

struct PitchCase {
  bool bass;
  int string;
  int note;
  float rate;
};

class StringPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(StringPitch, SoundsWithinFiveCentsOfTheNote) {
  const PitchCase c = GetParam();
  StringBank bank;
  bank.prepare(c.rate);
  bank.setBass(c.bass);
  bank.drainCommands();  // the mode switch's damps
  bank.pluck(c.string, float(c.note), 0.8f);
  bank.drainCommands();
  render(bank, int(0.6f * c.rate));  // the pluck starts sharp and settles
  const std::vector<float> tail = render(bank, int(0.5f * c.rate));
  const double expected = double(c.rate) / (440.0 * std::pow(2.0, (c.note - 69) / 12.0));
  const double cents = 1200.0 * std::log2(expected / measurePeriod(tail, expected));
  EXPECT_NEAR(cents, 0.0, 5.0) << "note " << c.note << " at " << c.rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P(GuitarAndBass, StringPitch,
                         ::testing::Values(PitchCase{false, 0, 40, 48000.0f}, PitchCase{false, 5, 64, 48000.0f},
                                           PitchCase{false, 5, 76, 48000.0f}, PitchCase{true, 0, 28, 48000.0f},
                                           PitchCase{true, 3, 43, 48000.0f},
                                           // the loop memories grow with the rate: the low E of the
                                           // bass needs 4660 samples at 192 kHz
                                           PitchCase{true, 0, 28, 192000.0f}, PitchCase{false, 5, 76, 44100.0f}));

TEST(StringBank, LoopLengthsStayWithinTheMemory) {
  for (float rate : {48000.0f, 192000.0f}) {
    StringBank bank;
    bank.prepare(rate);
    bank.pluck(0, -40.0f, 1.0f);  // a period far beyond the memory
    bank.pluck(5, 160.0f, 1.0f);  // a period of a fraction of a sample
    bank.drainCommands();
    const float longest = rate == 48000.0f ? 4088.0f : 16376.0f;
    EXPECT_LE(bank.strings[0].dTarget, longest);
    EXPECT_GT(bank.strings[0].dTarget, longest - 2.0f);
    EXPECT_FLOAT_EQ(bank.strings[5].dTarget, 8.0f);
    const std::vector<float> out = render(bank, 4000);
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
  }
}

TEST(StringBank, TheSixtyFifthWaitingCommandIsLost) {
  for (int before : {63, 64}) {
    StringBank bank;
    bank.prepare(48000.0f);
    for (int i = 0; i < before; ++i) bank.bend(1, 0.0f);
    bank.pluck(0, 40.0f, 1.0f);
    bank.drainCommands();
    EXPECT_EQ(bank.strings[0].active, before == 63) << before << " commands waiting";
  }
}

TEST(StringBank, RenderThreadCommandsPlayAfterTheQueuedOnesAndNoneIsLost) {
  StringBank bank;
  bank.prepare(48000.0f);
  bank.postFromRender({StringBank::StringCmd::kSlide, 0, 45.0f, 0.0f});
  bank.pluck(0, 40.0f, 1.0f);
  bank.drainCommands();
  EXPECT_TRUE(bank.strings[0].active);
  EXPECT_FLOAT_EQ(bank.strings[0].baseMidi, 45.0f);  // the pluck came first, then the slide

  // A burst far beyond the queue's room, as one render call's MIDI: every string plucked many
  // times, bent up and back, and let go. Each command still plays, in order.
  using Cmd = StringBank::StringCmd;
  std::array<float, StringBank::kStrings> home{};
  for (int s = 0; s < StringBank::kStrings; ++s) {
    for (int i = 0; i < 12; ++i) bank.postFromRender({Cmd::kPluck, s, 40.0f + float(s + i), 0.8f});
    bank.postFromRender({Cmd::kPluck, s, 50.0f + float(s), 0.8f});
  }
  for (int bend = 1; bend <= 20; ++bend)
    for (int s = 0; s < StringBank::kStrings; ++s) bank.postFromRender({Cmd::kBend, s, 10.0f * float(bend), 0.0f});
  for (int s = 0; s < StringBank::kStrings; ++s) bank.postFromRender({Cmd::kBend, s, 0.0f, 0.0f});
  for (int s = 3; s < StringBank::kStrings; ++s) bank.postFromRender({Cmd::kDamp, s, 0.0f, 0.0f});
  bank.drainCommands();
  StringBank fresh;  // where each string's last pluck alone leaves its pitch
  fresh.prepare(48000.0f);
  for (int s = 0; s < StringBank::kStrings; ++s) fresh.pluck(s, 50.0f + float(s), 0.8f);
  fresh.drainCommands();
  for (int s = 0; s < StringBank::kStrings; ++s) home[size_t(s)] = fresh.strings[size_t(s)].dTarget;
  for (int s = 0; s < StringBank::kStrings; ++s) {
    EXPECT_FLOAT_EQ(bank.strings[size_t(s)].baseMidi, 50.0f + float(s)) << "string " << s;
    EXPECT_EQ(bank.strings[size_t(s)].dTarget, home[size_t(s)]) << "string " << s << " is left bent";
  }
  render(bank, 48000);
  for (int s = 0; s < StringBank::kStrings; ++s)
    EXPECT_EQ(bank.strings[size_t(s)].active, s < 3) << "string " << s << (s < 3 ? " was cut" : " rings on");
}

// Other threads' queue: past its room, plucks are lost, but a string's damp and its latest bend
// still play, after the waiting commands.
TEST(StringBank, AFullQueueStillTakesEachStringsDampAndLastBend) {
  using Cmd = StringBank::StringCmd;
  StringBank bank;
  bank.prepare(48000.0f);
  for (int s = 0; s < 3; ++s) bank.pluck(s, 45.0f + float(s), 1.0f);
  bank.drainCommands();
  const float home = bank.strings[1].dTarget;
  for (int i = 0; i < StringBank::kQueueCapacity; ++i) bank.bend(1, 5.0f);
  bank.bend(1, 90.0f);
  bank.damp(0);
  bank.bend(1, 0.0f);                        // the last bend: back home
  bank.pluck(4, 50.0f, 1.0f);                // no room: lost
  bank.post({Cmd::kSlide, 2, 52.0f, 0.0f});  // no room: lost
  bank.drainCommands();
  EXPECT_EQ(bank.strings[1].dTarget, home);
  EXPECT_LT(bank.strings[0].fb, bank.strings[2].fb);  // damped
  EXPECT_FALSE(bank.strings[4].active);
  EXPECT_FLOAT_EQ(bank.strings[2].baseMidi, 47.0f);
  // Taken once: the next drain plays nothing again, and the queue has its room back.
  bank.pluck(0, 40.0f, 1.0f);
  bank.drainCommands();
  EXPECT_GT(bank.strings[0].fb, 0.99f);
}

TEST(StringBank, IgnoresBadCommands) {
  StringBank bank;
  bank.prepare(48000.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  bank.pluck(-1, 40.0f, 1.0f);
  bank.pluck(6, 40.0f, 1.0f);
  bank.pluck(0, nan, 1.0f);
  bank.pluck(1, 45.0f, inf);
  bank.post({3, 2, 50.0f, 1.0f});  // no such kind
  bank.drainCommands();
  for (const auto& v : bank.strings) EXPECT_FALSE(v.active);

  bank.pluck(3, 55.0f, 1.0f);
  bank.drainCommands();
  const float target = bank.strings[3].dTarget;
  bank.bend(3, nan);
  bank.slide(3, -inf);
  bank.drainCommands();
  EXPECT_EQ(bank.strings[3].dTarget, target);
  EXPECT_FLOAT_EQ(bank.strings[3].baseMidi, 55.0f);
}

TEST(StringBank, BassModeUsesFourStrings) {
  StringBank bank;
  bank.prepare(48000.0f);
  bank.setBass(true);
  EXPECT_TRUE(bank.isBass());
  bank.pluck(4, 50.0f, 1.0f);
  bank.pluck(5, 55.0f, 1.0f);
  bank.pluck(3, 43.0f, 1.0f);
  bank.drainCommands();
  EXPECT_FALSE(bank.strings[4].active);
  EXPECT_FALSE(bank.strings[5].active);
  EXPECT_TRUE(bank.strings[3].active);
}

TEST(StringBank, SwitchingModeDampsRingingStrings) {
  StringBank bank;
  bank.prepare(48000.0f);
  bank.pluck(2, 50.0f, 1.0f);
  bank.drainCommands();
  render(bank, 4800);
  const float ringing = bank.strings[2].fb;
  bank.setBass(true);
  bank.setBass(true);  // no change, no further damps
  bank.drainCommands();
  EXPECT_LT(bank.strings[2].fb, ringing);
}

// Level of the old vibration right before a re-pluck and what is left of it afterwards, found by
// comparing with a twin bank whose string was emptied at the re-pluck (the loop is linear). The
// first 0.5 ms fade lets through what passes the read point then, so the re-pluck lands between
// the old pick pulses (24000 samples would be a whole number of guitar periods).
TEST(StringBank, RepluckMutesTheOldVibrationToATenth) {
  for (bool bass : {false, true}) {
    StringBank a, b;
    for (StringBank* bank : {&a, &b}) {
      bank->prepare(48000.0f);
      bank->setBass(bass);
      bank->drainCommands();
      bank->pluck(3, 43.0f, 1.0f);
      bank->drainCommands();
    }
    const std::vector<float> before = render(a, 24250);
    render(b, 24250);
    StringBank::StringVoice& empty = b.strings[3];
    std::fill(empty.buf.begin(), empty.buf.end(), 0.0f);
    empty.lastRead = empty.loopLP = empty.lp = empty.dcIn = empty.dcOut = 0.0f;
    for (StringBank* bank : {&a, &b}) {
      bank->pluck(3, 43.0f, 1.0f);
      bank->drainCommands();
    }
    const std::vector<float> oa = render(a, 9600), ob = render(b, 9600);
    std::vector<float> left(oa.size());
    for (size_t i = 0; i < oa.size(); ++i) left[i] = oa[i] - ob[i];
    const double old = rms(before, before.size() - 2400, 2400);
    const double after = rms(left, 4800, 2400);
    EXPECT_LT(after, 0.15 * old) << (bass ? "bass" : "guitar");
    EXPECT_GT(after, 0.05 * old) << (bass ? "bass" : "guitar");
  }
}

TEST(StringBank, DampSilencesAStringWithinATenthOfASecondAndThenItStops) {
  StringBank bank;
  bank.prepare(48000.0f);
  bank.pluck(1, 52.0f, 1.0f);
  bank.drainCommands();
  render(bank, 9600);
  bank.damp(1);
  bank.drainCommands();
  const float damped = bank.strings[1].fb;
  bank.damp(1);  // already decaying faster than a damp asks: left alone
  bank.drainCommands();
  EXPECT_EQ(bank.strings[1].fb, damped);

  const std::vector<float> out = render(bank, 14400);
  const double start = rms(out, 0, 480), at120ms = rms(out, 5760, 480);
  EXPECT_LT(20.0 * std::log10(at120ms / start), -45.0);
  EXPECT_GT(20.0 * std::log10(at120ms / start), -75.0);
  EXPECT_TRUE(bank.strings[1].active);  // near silence has to last half a second
  render(bank, 33600);
  EXPECT_FALSE(bank.strings[1].active);
}

TEST(StringBank, PickupFilterFollowsSmallToneMoves) {
  StringBank bank;
  bank.prepare(48000.0f);
  bank.drainCommands();
  EXPECT_NE(bank.coil.b0, 1.0f);  // designed at the first drain
  bank.pluckToneKnob.store(0.5f);
  bank.drainCommands();
  const float b0 = bank.coil.b0;
  bank.pluckToneKnob.store(0.5001f);
  bank.drainCommands();
  EXPECT_NE(bank.coil.b0, b0);
  bank.pluckToneKnob.store(0.7f);
  bank.drainCommands();
  const float home = bank.coil.b0;
  bank.pluckToneKnob.store(std::numeric_limits<float>::quiet_NaN());  // counts as the home value
  bank.drainCommands();
  EXPECT_EQ(bank.coil.b0, home);
}

// Random commands and settings, bad values included, on both instruments and several rates:
// the output stays finite and neither drain nor render allocates.
TEST(StringBank, RandomCommandStreamsStayFiniteWithoutAllocating) {
  const float values[] = {0.0f,
                          40.0f,
                          64.0f,
                          127.0f,
                          -1e30f,
                          3e38f,
                          -3e38f,
                          1.0f,
                          0.5f,
                          1200.0f,
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          float(1e39)};
  std::mt19937 rng(7);
  auto pick = [&] { return values[rng() % std::size(values)]; };
  for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
    for (bool bass : {false, true}) {
      StringBank bank;
      bank.prepare(rate);
      bank.setBass(bass);
      uint64_t allocations = 0;
      for (int block = 0; block < 200; ++block) {
        for (int i = int(rng() % 8); i > 0; --i) {
          bank.post({int32_t(rng() % 6), int32_t(rng() % 10) - 2, pick(), pick()});
        }
        bank.pluckPickup.store(int32_t(rng() % 5) - 1);
        bank.pluckToneKnob.store(pick());
        bank.pluckVolume.store(pick());
        bank.pluckStyle.store(int32_t(rng() % 3));
        k72test::AllocationCounter counter;
        DenormalGuard guard;
        for (int i = int(rng() % 4); i > 0; --i) {
          bank.postFromRender({int32_t(rng() % 6), int32_t(rng() % 10) - 2, pick(), pick()});
        }
        bank.drainCommands();
        for (int i = 0; i < 256; ++i) {
          const float x = bank.renderSample();
          ASSERT_TRUE(std::isfinite(x)) << "rate " << rate << " block " << block;
        }
        allocations += counter.count();
      }
      EXPECT_EQ(allocations, 0u);
    }
  }
}

// The screen posts and changes settings while the render thread drains and plays (the thread
// sanitizer build checks the lock and the relaxed settings).
TEST(StringBank, PostsFromAnotherThreadWhileRendering) {
  StringBank bank;
  bank.prepare(48000.0f);
  std::thread screen([&bank] {
    for (int i = 0; i < 2000; ++i) {
      bank.pluck(i % 6, 40.0f + float(i % 24), 0.7f);
      bank.slide(i % 6, 45.0f);
      bank.pluckToneKnob.store(float(i % 10) / 10.0f, std::memory_order_relaxed);
      bank.pluckPickup.store(i % 3, std::memory_order_relaxed);
      if (i % 50 == 0) std::this_thread::yield();
    }
  });
  for (int block = 0; block < 400; ++block) {
    bank.drainCommands();
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(bank.renderSample()));
  }
  screen.join();
  bank.drainCommands();
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(bank.renderSample()));
}

TEST(StringBank, TwoBanksPlayTheSameSamples) {
  StringBank a, b;
  for (StringBank* bank : {&a, &b}) {
    bank->prepare(48000.0f);
    bank->pluck(0, 40.0f, 0.9f);
    bank->pluck(4, 62.0f, 0.4f);
    bank->drainCommands();
  }
  for (int i = 0; i < 9600; ++i) ASSERT_EQ(a.renderSample(), b.renderSample());
}

// A strum handed over at once: each pluck starts at its own frame, exactly where a pluck posted at
// that frame would, whatever the render calls' sizes.
TEST(StringBank, DelayedPlucksStartAtTheirFrameWhateverTheBlockSize) {
  const float delays[] = {0.0f, 0.012f, 0.0255f, 0.04f, 0.0537f};
  const int strings[] = {1, 2, 3, 4, 5};
  constexpr int kFrames = 4800;
  // Reference: each pluck posted and drained right before the frame it is due at.
  StringBank ref;
  ref.prepare(48000.0f);
  std::vector<float> expected;
  for (int f = 0; f < kFrames; ++f) {
    for (int i = 0; i < 5; ++i)
      if (f == int(std::lround(delays[i] * 48000.0f))) ref.pluck(strings[i], 48.0f + float(i), 0.8f);
    ref.drainCommands();
    expected.push_back(ref.renderSample());
  }
  for (int block : {1, 100, 512, 4096}) {
    StringBank bank;
    bank.prepare(48000.0f);
    for (int i = 0; i < 5; ++i) bank.pluck(strings[i], 48.0f + float(i), 0.8f, delays[i]);
    std::vector<float> out(kFrames);
    for (int done = 0; done < kFrames; done += block) {
      bank.drainCommands();  // later drains leave the kept plucks alone
      bank.renderBlock(out.data() + done, std::min(block, kFrames - done));
    }
    EXPECT_EQ(out, expected) << "blocks of " << block;
  }
}

TEST(StringBank, DelayedCommandsAreKeptUpToSixtyFourAndNonFiniteDelaysDropped) {
  StringBank bank;
  bank.prepare(48000.0f);
  for (int i = 0; i < 64; ++i) bank.post({StringBank::StringCmd::kBend, 1, 0.0f, 0.0f, 0.5f});
  bank.drainCommands();
  bank.pluck(0, 40.0f, 1.0f, 0.001f);  // no room left among the kept ones
  bank.pluck(2, 50.0f, 1.0f, std::numeric_limits<float>::infinity());
  bank.pluck(3, 55.0f, 1.0f, std::numeric_limits<float>::quiet_NaN());
  bank.pluck(4, 59.0f, 1.0f, -1.0f);  // already due: plays at once
  bank.drainCommands();
  EXPECT_TRUE(bank.strings[4].active);
  render(bank, 48000);
  EXPECT_FALSE(bank.strings[0].active);
  EXPECT_FALSE(bank.strings[2].active);
  EXPECT_FALSE(bank.strings[3].active);
  // Once the kept bends played, there is room again.
  bank.pluck(0, 40.0f, 1.0f, 0.001f);
  bank.drainCommands();
  render(bank, 100);
  EXPECT_TRUE(bank.strings[0].active);
}

// Preparing again forgets what rendering left behind: the noise source, the render thread's own
// commands, the delayed ones and those other threads posted meanwhile (a strum on a stopped unit);
// the same plucks then play the same samples, long enough for a half-second delay to show.
TEST(StringBank, PreparingAgainPlaysTheSamePlucksBitForBit) {
  StringBank bank;
  auto chord = [&] {
    for (int s = 0; s < 6; ++s) bank.postFromRender({StringBank::StringCmd::kPluck, s, 40.0f + 5.0f * float(s), 0.9f});
    bank.drainCommands();
    return render(bank, 36000);
  };
  bank.prepare(48000.0f);
  const std::vector<float> first = chord();
  bank.pluck(2, 60.0f, 1.0f, 0.5f);  // posted while nothing renders, left waiting
  bank.postFromRender({StringBank::StringCmd::kPluck, 3, 60.0f, 1.0f});
  bank.prepare(48000.0f);
  EXPECT_EQ(chord(), first);
  bank.pluck(1, 62.0f, 1.0f, 0.5f);  // taken and kept for its frame, then prepared away
  bank.drainCommands();
  bank.prepare(48000.0f);
  EXPECT_EQ(chord(), first);
  bank.prepare(48000.0f);
  bank.setBass(true);
  bank.drainCommands();
  const std::vector<float> bass = chord();
  bank.prepare(48000.0f);
  EXPECT_EQ(chord(), bass);
}

// The block render is the one-sample render, bit for bit: across block sizes that split the
// voices' stretches anywhere, plucks that excite several voices at once (their noise is drawn
// in turn), re-plucks, slides, bends, damps, pickups, both instruments, and voices falling silent.
TEST(StringBank, TheBlockRenderPlaysTheSameSamplesAsOneSampleAtATime) {
  for (bool bass : {false, true}) {
    StringBank a, b;
    a.prepare(44100.0f);
    b.prepare(44100.0f);
    if (bass) {
      a.setBass(true);
      b.setBass(true);
    }
    std::mt19937 rng(bass ? 21 : 12);
    const int sizes[] = {1, 7, 64, 65, 200, 3, 128};
    std::vector<float> block(200);
    for (int call = 0; call < 700; ++call) {
      if (call % 40 == 0) {
        a.pluckPickup.store(call / 40 % 3);
        b.pluckPickup.store(call / 40 % 3);
      }
      if (call % 9 == 0) {
        const int strings = bass ? 4 : 6;
        const int kind = int(rng() % 5);
        const int s = int(rng() % unsigned(strings));
        const float note = float(bass ? 28 : 40) + float(rng() % 20u);
        for (StringBank* bank : {&a, &b}) {
          if (kind <= 1) {
            // Some plucks wait a few frames, so stretches end at their frames too.
            for (int k = 0; k <= s; ++k)
              bank->pluck(k, note + float(k), 0.3f + 0.1f * float(k), kind == 1 ? 0.0007f * float(k) : 0.0f);
          } else if (kind == 2) {
            bank->slide(s, note + 2.0f);
          } else if (kind == 3) {
            bank->bend(s, 150.0f);
          } else {
            bank->damp(s);
          }
        }
      }
      a.drainCommands();
      b.drainCommands();
      const int n = sizes[call % 7];
      a.renderBlock(block.data(), n);
      for (int i = 0; i < n; ++i) ASSERT_EQ(block[size_t(i)], b.renderSample()) << "call " << call << " frame " << i;
    }
  }
}

// The block render against the one-sample render where the block path splits its work: loops
// so short (high notes, low rates) that a stretch's loop reads come in several runs, loops that
// glide across a stretch, the memories of the highest rates, odd block sizes and the tone knob
// and pickup moving mid-run.
TEST(StringBank, TheBlockRenderMatchesOneSampleAtATimeOnShortLoopsAndAtEveryRate) {
  struct Case {
    float rate;
    float lowest;  // notes from here up, one a string
  };
  const Case cases[] = {{8000.0f, 60.0f},   {8000.0f, 96.0f},   {48000.0f, 76.0f},
                        {48000.0f, 110.0f}, {192000.0f, 90.0f}, {384000.0f, 40.0f}};
  const int sizes[] = {1, 3, 16, 17, 256};
  for (const Case& c : cases) {
    StringBank a, b;
    a.prepare(c.rate);
    b.prepare(c.rate);
    std::vector<float> block(256);
    for (int call = 0; call < 300; ++call) {
      for (StringBank* bank : {&a, &b}) {
        if (call % 60 == 0) {
          for (int s = 0; s < 6; ++s) bank->pluck(s, c.lowest + 3.0f * float(s), 0.8f);
        } else if (call % 60 == 25) {
          bank->slide(1, c.lowest + 7.0f);
          bank->bend(4, -120.0f);
        }
        bank->pluckToneKnob.store(float(call % 11) / 10.0f);
        bank->pluckPickup.store(call / 20 % 3);
        bank->drainCommands();
      }
      const int n = sizes[call % 5];
      a.renderBlock(block.data(), n);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(block[size_t(i)], b.renderSample()) << "rate " << c.rate << " call " << call << " frame " << i;
    }
  }
}

}  // namespace
}  // namespace k72

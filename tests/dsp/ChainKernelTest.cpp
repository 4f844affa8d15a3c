// The chain: board walking, engage fades, the amp crossfade, control timing, one-shots, robustness.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "src/dsp/ChainKernel.h"
#include "src/dsp/DenormalGuard.h"
#include "src/dsp/RigParams.h"
#include "src/rig/Rig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/TestSignals.h"

namespace k72 {
namespace {

// Several frame counts below are written for this rate: 384 frames are 8 ms, 57600 are 1.2 s and
// 115200 are 2.4 s.
constexpr float kRate = 48000.0f;
constexpr uint64_t kEmpty = ChainKernel::kEmptyOrder;

using k72test::noise;

// An order value from a list of kinds in slots 0, 1, ...; the other slots empty.
uint64_t orderOf(std::initializer_list<int> kinds) {
  // Slot s is the nibble at bit 4s, so orderOf({0, 1, 2, 3, 4}) has 0x43210 in its low five
  // nibbles. Kinds must lie in 0..15, and a list may hold at most 16 of them, since a shift by 64
  // is undefined.
  uint64_t order = kEmpty;
  int slot = 0;
  for (int k : kinds) {
    // The nibble is cleared first because OR can only add bits: a kind laid over a non-zero empty
    // code would come out as some other value.
    order &= ~(uint64_t{0xF} << (4 * slot));
    order |= uint64_t(k) << (4 * slot);
    ++slot;
  }
  return order;
}

// Shared setup for the board tests. A test stores a board and knobs in params, then run() renders
// through the chain, whose state carries over from one run to the next until fresh() replaces it.
// Tests read kernel fields directly between runs to see which kernels moved.
struct ChainFixture : ::testing::Test {
  std::unique_ptr<RigParams> params = std::make_unique<RigParams>();
  std::unique_ptr<ChainKernel> chain = std::make_unique<ChainKernel>();
  DenormalGuard guard;

  void SetUp() override { chain->prepare(kRate); }

  // A new chain, prepared: nothing carried over (slow phases survive a prepare).
  void fresh(float rate = kRate) {
    // Only the chain is replaced. Knobs, counters and the board in params stay as the test left
    // them, so a second render that needs another board must store it again.
    chain = std::make_unique<ChainKernel>();
    chain->prepare(rate);
  }

  // Bit k of the mask belongs to kind k, not to slot k, and a set bit means the pedal is engaged.
  // The stores leave the revision counter alone; the chain copies the board when a render call
  // begins.
  void board(uint64_t order, uint32_t mask, bool ampOn) {
    params->chainOrder.store(order);
    params->bypassMask.store(mask);
    params->ampOn.store(ampOn ? 1 : 0);
  }

  // Runs the input (mono, both channels) in render calls of `block` frames.
  std::vector<Stereo> run(const std::vector<float>& x, int block = 64) {
    std::vector<Stereo> y(x.size());
    std::vector<float> l(x.size()), r(x.size());
    for (std::size_t i = 0; i < x.size(); i += static_cast<std::size_t>(block)) {
      // The last call takes whatever is left: 100 frames in blocks of 64 run as 64 and then 36.
      const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - i));
      chain->beginRender(*params);
      chain->processBlock(*params, &x[i], &x[i], &l[i], &r[i], n);
    }
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = {l[i], r[i]};
    return y;
  }

  // Requests are counters rather than flags, so several bumps before one render show up as a
  // single larger change.
  void bump(std::atomic<int32_t>& counter, int times = 1) {
    for (int i = 0; i < times; ++i) params->increment(counter);
  }
};

// Compares for exact equality, with no tolerance, so a NaN on either side fails too. A failed
// ASSERT leaves only this helper; the calling test goes on.
void expectSame(const std::vector<Stereo>& a, const std::vector<Stereo>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].l, b[i].l) << i;
    ASSERT_EQ(a[i].r, b[i].r) << i;
  }
}

TEST_F(ChainFixture, BoardOrdersThatMustSoundAlike) {
  // Both orders of a case run with the same mask, so any difference in sound comes from how the
  // slots are walked.
  struct Case {
    const char* what;
    uint64_t order, same;
    uint32_t mask;
  };
  // Masks name kinds: 0xA is bits 1 and 3, which engages kinds 1 and 3 wherever they sit. In the
  // looper case bit 5 is set as well, so the looper is engaged and not merely bypassed.
  const Case cases[] = {
      {"a kind runs once, at its first slot", orderOf({0, 15, 15, 15, 15, 0}), orderOf({0}), 1u},
      {"nibbles 13, 14 and 15 are empty", orderOf({13, 1, 14, 15}), orderOf({15, 1}), 2u},
      {"the looper passes the pair unchanged", orderOf({5, 2}), orderOf({2}), (1u << 5) | 4u},
      {"a kind in a later slot still runs once", orderOf({3, 1, 3, 1}), orderOf({3, 1}), 0xAu},
  };
  const std::vector<float> x = noise(6000, 1);
  for (const Case& c : cases) {
    // Each side starts from a new chain. Otherwise envelopes and slow phases left by the first
    // render would make the second differ even for equal boards.
    fresh();
    board(c.order, c.mask, true);
    const std::vector<Stereo> a = run(x);
    fresh();
    board(c.same, c.mask, true);
    SCOPED_TRACE(c.what);
    expectSame(a, run(x));
  }
}

TEST(ChainKernel, StartsWithNoPedalInAnySlotAndSaneRates) {
  auto chain = std::make_unique<ChainKernel>();
  EXPECT_EQ(chain->order, ChainKernel::kEmptyOrder);
  EXPECT_EQ(chain->mask, 0u);
  // A revision of -1 differs from the counter's starting value of 0, so the first update converts
  // the knobs even if nobody has bumped the counter.
  EXPECT_EQ(chain->lastRevision, -1);
  // Before any render call copies a board, nothing but the amp runs.
  auto params = std::make_unique<RigParams>();
  // The amp has its own switch and is not part of the board, so it has to be turned off before
  // input and output can be compared exactly.
  params->ampOn.store(0);
  chain->prepare(kRate);
  for (float x : noise(100, 40)) EXPECT_EQ(chain->process(*params, x, x).l, x);
  for (float rate :
       {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    // Zero, negative, NaN and infinite rates are replaced by 48000, which keeps divisions by the
    // rate and coefficients derived from it finite.
    chain->prepare(rate);
    EXPECT_EQ(chain->sampleRate, 48000.0f) << rate;
  }
}

TEST_F(ChainFixture, AnEmptyBoardWithTheAmpOffPassesAudioUnchanged) {
  for (uint64_t order : {kEmpty, orderOf({13, 14, 15}), orderOf({5})}) {
    // 0x1FFF sets bits 0 to 12, so it is the lack of runnable slots, not a bypass, that must leave
    // the audio alone.
    board(order, 0x1FFFu, false);
    const std::vector<float> x = noise(3000, 2);
    // 37 is no multiple of 16 or 4, so the calls start and end at uneven places within the chain's
    // chunks.
    const std::vector<Stereo> y = run(x, 37);
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(y[i].l, x[i]);
      ASSERT_EQ(y[i].r, x[i]);
    }
    EXPECT_EQ(chain->amp.sag.env, 0.0f) << "the amp must not run";
  }
}

// The default board against its kernels run by hand in the order comp, drive, fuzz, chorus, delay.
TEST_F(ChainFixture, TheDefaultBoardRunsItsFivePedalsInOrder) {
  board(0x43210, 0x1F, false);
  // The knobs are converted before the copy is taken, so the reference's kernels already hold the
  // settings that the chain works out for itself at its first frame.
  chain->updateControls(*params);
  // The copy is never rendered as a chain. Its kernels are called one by one below, which spells
  // out the expected order and blending.
  ChainKernel reference = *chain;
  chain->prepare(kRate);
  const std::vector<float> x = noise(4000, 3);
  const std::vector<Stereo> y = run(x, 16);

  float e = 0.0f;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The fade moves before it is used, so the very first frame is already blended by engageCoef
    // and not by 0.
    e += (1.0f - e) * reference.engageCoef;  // all five share the same fade
    float l = x[i], r = x[i];
    const auto blendMono = [&](float v) {
      l = l + e * (v - l);
      r = r + e * (v - r);
    };
    // The first three pedals are mono: each takes the average of the pair, and its one output is
    // blended into both sides, so the dry part of left and right stays separate.
    blendMono(reference.comp.process((l + r) * 0.5f));
    blendMono(reference.drive.process((l + r) * 0.5f));
    blendMono(reference.fuzz.process((l + r) * 0.5f));
    const Stereo c = reference.chorus.process(l, r);
    l = l + e * (c.l - l);
    r = r + e * (c.r - r);
    // The delay is handed the engage amount and its result is used as it is. Blending it again
    // here would apply the fade twice.
    const Stereo d = reference.delay.process(l, r, e);
    ASSERT_EQ(y[i].l, d.l) << i;
    ASSERT_EQ(y[i].r, d.r) << i;
  }
}

TEST_F(ChainFixture, PedalOrderMatters) {
  const std::vector<float> x = noise(2000, 4);
  board(orderOf({1, 2}), 0x6, false);
  const std::vector<Stereo> a = run(x);
  fresh();
  board(orderOf({2, 1}), 0x6, false);
  const std::vector<Stereo> b = run(x);
  double diff = 0.0;
  // The sum runs over 2000 frames, so the limit of 1.0 asks for a mean difference above 0.0005 per
  // frame, far more than rounding could give.
  for (std::size_t i = 0; i < x.size(); ++i) diff += double(std::fabs(a[i].l - b[i].l));
  EXPECT_GT(diff, 1.0);
}

TEST_F(ChainFixture, SwitchingAPedalFadesWithAnEightMillisecondConstantAndThenStopsIt) {
  board(orderOf({0}), 1u, false);
  run(noise(384, 5));  // 8 ms
  // After one time constant a fade from 0 has covered 1 - 1/e, about 0.632 of the way.
  EXPECT_NEAR(chain->engageAmt[0], 1.0f - std::exp(-1.0f), 0.002f);
  run(noise(48000, 6));
  EXPECT_NEAR(chain->engageAmt[0], 1.0f, 1e-4f);

  board(orderOf({0}), 0u, false);
  int silentAfter = -1;
  // The follower's envelope shows whether the compressor runs: fed with noise it would keep
  // moving, so a value that stands still means no frame reached it.
  float env = chain->comp.follower.env;
  const std::vector<float> x = noise(9600, 7);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // One frame per render call lets the amount and the envelope be read after every single frame.
    run({x[i]});
    // The comparison includes equality because a frame exactly at the silent amount is already
    // skipped. The envelope is captured on this first silent frame and must hold from here on.
    if (chain->engageAmt[0] <= ChainKernel::kSilentEngage && silentAfter < 0) {
      silentAfter = static_cast<int>(i);
      env = chain->comp.follower.env;
    }
    if (silentAfter >= 0) {
      ASSERT_EQ(chain->comp.follower.env, env) << "a silent pedal must not run";
    }
  }
  // 8 ms x ln 2000 is about 61 ms.
  EXPECT_NEAR(silentAfter, 0.0608 * double(kRate), 0.001 * double(kRate));
  // A kind that is not on the board keeps its amount where it was.
  const float held = chain->engageAmt[0];
  // Bit 0 is still set, but kind 0 has no slot any more, so its amount has no reason to move
  // toward either end.
  board(orderOf({1}), 1u, false);
  run(noise(1000, 8));
  EXPECT_EQ(chain->engageAmt[0], held);
}

TEST_F(ChainFixture, BypassedTailKernelsKeepRinging) {
  for (int kind : {4, 7, 10, 12}) {
    fresh();
    board(orderOf({kind}), 1u << kind, false);
    run(noise(24000, 9));
    // The pedal stays in its slot and only its bit is cleared. The input after this is pure
    // silence, so energy in the output can only come from what the kernel stored during the noise.
    board(orderOf({kind}), 0u, false);
    double energy = 0.0;
    for (const Stereo& y : run(std::vector<float>(24000, 0.0f))) energy += double(y.l * y.l + y.r * y.r);
    EXPECT_GT(energy, 1e-3) << "kind " << kind;
  }
}

TEST_F(ChainFixture, AmpOffAtTheFirstSampleNeverRunsItAndSwitchingItOnFadesIn) {
  board(kEmpty, 0, false);
  run(noise(1000, 10));
  // The first sample takes the mix straight from the switch, so with the amp off it starts at 0
  // and there is no fade out to run through the amp.
  EXPECT_EQ(chain->ampMix, 0.0f);
  EXPECT_EQ(chain->amp.spring.comb1.writePos, 0);

  board(kEmpty, 0, true);
  run(noise(1, 11));
  // Each frame closes 0.004 of the remaining distance, so after n frames the mix is 1 - 0.996^n.
  // It comes within 0.001 of 1 after about 1724 frames, which lies between the 1701 and the 1801
  // frames rendered at the next two checks.
  EXPECT_FLOAT_EQ(chain->ampMix, 0.004f);
  run(noise(1700, 12));
  EXPECT_LT(chain->ampMix, 1.0f);
  run(noise(100, 13));
  EXPECT_EQ(chain->ampMix, 1.0f);  // snapped once within 0.001

  // Switching off fades out, then the amp stops.
  board(kEmpty, 0, false);
  // 2000 frames are more than the roughly 1724 that the fade needs to snap to 0.
  run(noise(2000, 14));
  EXPECT_EQ(chain->ampMix, 0.0f);
  const float env = chain->amp.sag.env;
  run(noise(100, 15));
  EXPECT_EQ(chain->amp.sag.env, env);
}

TEST_F(ChainFixture, AmpOnAtTheFirstSampleStartsFullyIn) {
  board(kEmpty, 0, true);
  run(noise(1, 16));
  // Starting at 1 rather than fading from 0 keeps the opening of a session from swelling in. Only
  // later changes of the switch fade.
  EXPECT_EQ(chain->ampMix, 1.0f);
}

TEST_F(ChainFixture, TheFirstSampleAfterPrepareConvertsEvenAtRevisionZero) {
  ASSERT_EQ(params->revision.load(), 0);
  // The knob is stored without a bump, so the conversion can only come from the first update after
  // the prepare.
  params->compLevel.store(0.5f);
  board(kEmpty, 0, false);
  run(noise(1, 17));
  EXPECT_FLOAT_EQ(chain->comp.level, 0.5f);
}

TEST_F(ChainFixture, ARevisionIsPickedUpAtTheNextMultipleOfSixteen) {
  board(kEmpty, 0, false);
  // The count of frames now stands at 20, between the updates at 16 and 32.
  run(noise(20, 18), 20);
  params->compLevel.store(0.5f);
  bump(params->revision);
  run(noise(11, 19), 11);  // samples 20..30
  // The level is twice the square of the knob: the default 0.7 still gives 0.98, and the new 0.5
  // will give 2 x 0.25 = 0.5.
  EXPECT_FLOAT_EQ(chain->comp.level, 2.0f * 0.7f * 0.7f);
  run(noise(2, 20), 2);  // sample 32 runs the update
  EXPECT_FLOAT_EQ(chain->comp.level, 0.5f);
}

TEST_F(ChainFixture, OneShotsFireOnceHoweverOftenTheyWereBumped) {
  // The caravan has to be on the board because its tap is cleared only when the kernel runs. The
  // lighthouse and the hourglass are left off it, so their countdowns keep the full value set by
  // the update.
  board(orderOf({8}), 1u << 8, false);
  // Sixteen frames put the next one on an update, so the single frame rendered after the bumps is
  // the one that sees them.
  run(noise(16, 21), 16);
  bump(params->cvBellTap, 2);
  bump(params->lhHornTap, 2);
  bump(params->hgFlipTap, 2);
  run(noise(1, 22), 1);  // the update fires; the caravan consumes its tap in the same sample
  EXPECT_FALSE(chain->caravan.tapPending);
  EXPECT_EQ(chain->lighthouse.hornOn, 57600);
  EXPECT_EQ(chain->hourglass.flipRemain, 115200);
  // The countdowns are zeroed by hand, so a request fired a second time would show. The 64 frames
  // that follow contain four updates, at samples 32, 48, 64 and 80.
  chain->lighthouse.hornOn = 0;
  chain->hourglass.flipRemain = 0;
  run(noise(64, 23));
  EXPECT_FALSE(chain->caravan.tapPending);
  EXPECT_EQ(chain->lighthouse.hornOn, 0);
  EXPECT_EQ(chain->hourglass.flipRemain, 0);
}

TEST_F(ChainFixture, LapResetHoldAndStirReachTheirKernels) {
  board(kEmpty, 0, false);
  // Non-zero values are planted so that the reset has something to clear. With an empty board no
  // kernel runs, so what changes below is the work of the updates alone.
  chain->quartz.lapWrite = 100;
  chain->quartz.lapFilled = 100;
  bump(params->qzLapReset);
  params->hsHold.store(1);
  // A NaN stir becomes 0, and the 7 stored further down is limited to 1. Neither value may reach
  // the kernel as it is.
  params->hsStir.store(std::numeric_limits<float>::quiet_NaN());
  run(noise(16, 24));
  EXPECT_EQ(chain->quartz.lapWrite, 0);
  EXPECT_EQ(chain->quartz.lapFilled, 0);
  EXPECT_TRUE(chain->soak.holdActive);
  EXPECT_EQ(chain->soak.stirTarget, 0.0f);
  // No revision is bumped here, so hold and stir must be read at each update and not only when the
  // knobs are converted.
  params->hsHold.store(0);
  params->hsStir.store(7.0f);
  run(noise(16, 25));
  EXPECT_FALSE(chain->soak.holdActive);
  EXPECT_EQ(chain->soak.geyser, 1.0f);  // releasing the pool fires the geyser
  EXPECT_EQ(chain->soak.stirTarget, 1.0f);
}

TEST_F(ChainFixture, AFlushClearsTailsButKeepsTheFades) {
  board(orderOf({12}), 1u << 12, true);
  run(noise(9600, 26));
  const float engaged = chain->engageAmt[12];
  bump(params->flushRequest);
  // The pedal is switched off together with the flush. Kind 12 rings on when bypassed, so without
  // the flush its tail would be heard in the silent frames below.
  board(orderOf({12}), 0u, true);
  std::vector<Stereo> y = run(std::vector<float>(2000, 0.0f));
  for (const Stereo& s : y) ASSERT_EQ(s.l, 0.0f);
  // 2000 frames are about five time constants, so the amount has dropped close to 0 without
  // reaching it. A flush that also reset the fades would leave exactly 0 here, or the old amount.
  EXPECT_LT(chain->engageAmt[12], engaged);
  EXPECT_GT(chain->engageAmt[12], 0.0f);
  EXPECT_EQ(chain->ampMix, 1.0f);
}

TEST_F(ChainFixture, HowFramesAreSplitIntoCallsDoesNotChangeTheSound) {
  board(orderOf({0, 1, 2, 3, 4, 6, 7, 8, 9, 12}), 0x1FFFu, true);
  // The tremolo is turned up so that its modulation is part of the comparison too.
  params->ampTremIntensity.store(0.6f);
  const std::vector<float> x = noise(20000, 27);
  const std::vector<Stereo> whole = run(x, 512);
  fresh();
  std::vector<Stereo> single;
  for (float v : x) {
    // The one-frame path gets a beginRender before every frame, so it also shows that copying the
    // board often changes nothing.
    chain->beginRender(*params);
    single.push_back(chain->process(*params, v, v));
  }
  expectSame(whole, single);
}

// Whole chunks run in the output arrays four frames at a time, short ones in local arrays frame by
// frame. Every split gives the one-frame render's bits while pedals of each kind of run (one frame at
// a time, mono block, stereo, engaged) and the amp fade in and out from frames that are no multiple
// of four, and bad samples arrive on either side. The pedals stay off long enough to fall silent; at
// 384 kHz a fade's first frames are silent too.
TEST_F(ChainFixture, FadesAndBadSamplesGiveTheSameBitsWhateverTheBlockSize) {
  const uint64_t order = orderOf({0, 2, 3, 4, 7, 12});
  const uint32_t all = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 7) | (1u << 12);
  for (float rate : {48000.0f, 384000.0f}) {
    SCOPED_TRACE(rate);
    // Eight engage time constants of 8 ms take a pedal from fully on to below the silent amount.
    const int off = static_cast<int>(8 * 0.008f * rate) + 1;
    // The run is 1001 frames with everything on, the off stretch, then 2000 frames back on. The
    // off stretch is about 3072 frames at 48 kHz and 24576 at 384 kHz; after eight time constants
    // e^-8, about 0.0003, is left.
    const int frames = 1001 + off + 2000;
    // The sides get different noise at different levels, so swapped or merged channels would show.
    const std::vector<float> xl = noise(std::size_t(frames), 61), xr = noise(std::size_t(frames), 62, 0.3f);
    std::vector<float> l = xl, r = xr;
    const float inf = std::numeric_limits<float>::infinity();
    // Frames 234 and 237 fall in neighbouring groups of four, each with only one side bad, so the
    // good side and the other frames of a group must come through cleaning untouched.
    l[234] = std::numeric_limits<float>::quiet_NaN();
    r[237] = -inf;
    l[2101] = r[2101] = inf;
    // Frames from which the board and the amp change: everything on, most pedals and the amp off,
    // all back on.
    struct Step {
      int from;
      uint32_t mask;
      bool ampOn;
    };
    // Kinds 4 and 12 stay engaged in the middle step while the other pedals and the amp fade out,
    // so running and silent pedals share the same chunks.
    const Step steps[] = {{0, all, true}, {1001, (1u << 4) | (1u << 12), false}, {1001 + off, all, true}};
    const auto render = [&](int block) {
      fresh(rate);
      std::vector<float> outL(l.size()), outR(l.size());
      for (std::size_t s = 0; s < std::size(steps); ++s) {
        board(order, steps[s].mask, steps[s].ampOn);
        const int end = s + 1 < std::size(steps) ? steps[s + 1].from : frames;
        for (int i = steps[s].from; i < end; i += block) {
          // A call never crosses a step, so the board changes at the same frame for every block
          // size. A call of 256 frames running past frame 1001 would pick the change up late and
          // differ for that reason alone.
          const int n = std::min(block, end - i);
          chain->beginRender(*params);
          chain->processBlock(*params, &l[std::size_t(i)], &r[std::size_t(i)], &outL[std::size_t(i)],
                              &outR[std::size_t(i)], n);
        }
      }
      std::vector<Stereo> y(l.size());
      for (std::size_t i = 0; i < y.size(); ++i) y[i] = {outL[i], outR[i]};
      return y;
    };
    const std::vector<Stereo> single = render(1);
    for (int block : {3, 16, 17, 256}) {
      SCOPED_TRACE(block);
      expectSame(render(block), single);
    }
    // Exact equality would accept the same infinity in both renders, so finiteness is checked
    // separately.
    for (const Stereo& s : single) ASSERT_TRUE(std::isfinite(s.l) && std::isfinite(s.r));
  }
}

// Outside samples are cleaned where they enter: a non-finite sample plays as silence, however long
// the run of them, and nothing resets (the delay and reverb tails go on through it).
TEST_F(ChainFixture, NonFiniteInputPlaysAsSilenceWithoutResetting) {
  board(orderOf({0, 4, 12}), (1u << 0) | (1u << 4) | (1u << 12), true);
  const std::vector<float> warm = noise(4800, 28);
  std::vector<float> zeros = noise(2000, 29);
  // Both inputs hold the same noise. Where one gets a bad sample, the other gets a plain 0, so
  // equal outputs mean that bad samples act exactly as silence.
  std::vector<float> bad = zeros;
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf};
  bad[20] = values[0];
  bad[40] = values[1];
  for (int i = 100; i < 300; ++i) bad[std::size_t(i)] = values[i % 3];  // many chunks of nothing but bad samples
  zeros[20] = zeros[40] = 0.0f;
  for (int i = 100; i < 300; ++i) zeros[std::size_t(i)] = 0.0f;
  run(warm);
  // The expected render also follows the warm-up, so the tails are full when the bad stretch
  // begins and a reset on bad input would change the result.
  const std::vector<Stereo> expected = run(zeros);
  fresh();
  run(warm);
  const std::vector<Stereo> got = run(bad);
  expectSame(got, expected);
  double tail = 0.0;
  for (int i = 100; i < 300; ++i) tail += double(got[std::size_t(i)].l) * double(got[std::size_t(i)].l);
  EXPECT_GT(tail, 0.0);  // the tails kept ringing through the bad samples
}

TEST_F(ChainFixture, ProcessingAllocatesNothing) {
  // The impulse responses and the buffers are set up before the counter exists, because loading
  // them may allocate.
  chain->amp.setIRBank({noise(1024, 31), noise(300, 32)});
  board(orderOf({0, 1, 2, 3, 4, 6, 7, 8, 9, 12}), 0x1FFFu, true);
  params->ampCabIndex.store(1);
  const std::vector<float> x = noise(4096, 33);
  std::vector<float> l(x.size()), r(x.size());
  k72test::AllocationCounter counter;
  // The passes change hold, cabinet and speaker while requests of each kind arrive, so the rarely
  // taken update paths are counted along with the steady processing.
  for (int pass = 0; pass < 4; ++pass) {
    bump(params->revision);
    bump(params->flushRequest);
    bump(params->cvBellTap);
    bump(params->lhHornTap);
    bump(params->hgFlipTap);
    bump(params->qzLapReset);
    params->hsHold.store(pass % 2);
    params->ampCabIndex.store(pass % 3);
    params->ampBassSpeaker.store(pass == 3 ? 1 : 0);
    chain->beginRender(*params);
    chain->processBlock(*params, x.data(), x.data(), l.data(), r.data(), static_cast<int>(x.size()));
    // The one-frame entry point is held to the same rule as the block path.
    chain->process(*params, 0.1f, 0.2f);
  }
  EXPECT_EQ(counter.count(), 0u);
}

TEST_F(ChainFixture, EveryFactoryRigSoundsAndStaysBounded) {
  for (const Rig& rig : Rig::factory()) {
    fresh();
    // The bank belongs to the chain's amp, so it has to be loaded again after each fresh().
    chain->amp.setIRBank({noise(1024, 34, 0.05f)});
    params->apply(rig, 1);
    std::vector<float> x(48000);
    // Two decaying notes of half a second at 196 Hz: each starts at 0.3 and has fallen by e^-1.5,
    // to about 0.07, when the next begins.
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = 0.3f * std::exp(-3.0f * static_cast<float>(i % 24000) / kRate) *
             std::sin(6.2831853f * 196.0f * static_cast<float>(i) / kRate);
    float peakOut = 0.0f;
    for (const Stereo& y : run(x, 128)) peakOut = std::max({peakOut, std::fabs(y.l), std::fabs(y.r)});
    EXPECT_GT(peakOut, 0.01f) << rig.name;
    EXPECT_LT(peakOut, 8.0f) << rig.name;
  }
}

// One NaN and one infinite input sample, for every ordered pair of kinds on the board, both engaged
// or both bypassed: 50 ms later the output is back at the level of the same run without them. A
// kernel that zeroes its own bad input must not hide a NaN held in the state of a pedal before it.
TEST(ChainRobustness, OneBadSampleNeverSilencesAPairOfPedals) {
  DenormalGuard guard;
  auto params = std::make_unique<RigParams>();
  params->ampOn.store(1);
  constexpr int kBad = 960;                // 20 ms in
  constexpr int kFrom = kBad + 10 + 2400;  // 50 ms after the second bad sample
  constexpr int kLength = kFrom + 480;     // then 10 ms measured
  const std::vector<float> clean = noise(kLength, 51, 0.3f);
  std::vector<float> dirty = clean;
  dirty[kBad] = std::numeric_limits<float>::quiet_NaN();
  dirty[kBad + 10] = std::numeric_limits<float>::infinity();
  // Two chains, one per input, each run through the same cases (building one costs more than
  // a render): a prepare clears the signal state, and the fades start again from 0.
  std::unique_ptr<ChainKernel> chains[2] = {std::make_unique<ChainKernel>(), std::make_unique<ChainKernel>()};
  const auto level = [&](const std::vector<float>& x) {
    // The chain is picked by the address of the argument, so callers must pass `clean` and `dirty`
    // themselves; a copy of `dirty` would run on the chain meant for the clean input.
    ChainKernel* chain = chains[&x == &dirty ? 1 : 0].get();
    chain->prepare(kRate);
    // A prepare leaves the engage amounts and the amp's primed mix alone, so they are reset by
    // hand. Otherwise a case would start with the fades of the one before.
    chain->engageAmt.fill(0.0f);
    chain->ampMixPrimed = false;
    std::vector<float> l(x.size()), r(x.size());
    for (int i = 0; i < kLength; i += 256) {
      chain->beginRender(*params);
      chain->processBlock(*params, &x[std::size_t(i)], &x[std::size_t(i)], &l[std::size_t(i)], &r[std::size_t(i)],
                          std::min(256, kLength - i));
    }
    double sum = 0.0;
    for (int i = kFrom; i < kLength; ++i)
      sum +=
          double(l[std::size_t(i)]) * double(l[std::size_t(i)]) + double(r[std::size_t(i)]) * double(r[std::size_t(i)]);
    // Root mean square over both sides of the last 480 frames, hence the division by 960 samples.
    return std::sqrt(sum / (2.0 * (kLength - kFrom)));
  };
  for (int a = 0; a < pedalKindCount; ++a)
    for (int b = 0; b < pedalKindCount; ++b) {
      // A kind runs only at its first slot, so a pair of equals would test a single pedal.
      if (a == b) continue;
      params->chainOrder.store(orderOf({a, b}));
      for (uint32_t mask : {(1u << a) | (1u << b), 0u}) {
        params->bypassMask.store(mask);
        const double want = level(clean), got = level(dirty);
        // A silent reference would make the ratio checks below meaningless.
        ASSERT_GT(want, 0.0) << a << " then " << b;
        // The level may differ by a factor of two either way, since the bad samples do alter what
        // the pedals remember. A NaN level fails both checks, because comparisons with NaN are
        // false.
        EXPECT_GT(got, 0.5 * want) << a << " then " << b << (mask ? ", engaged" : ", bypassed");
        EXPECT_LT(got, 2.0 * want) << a << " then " << b << (mask ? ", engaged" : ", bypassed");
      }
    }
}

// Absurd rates from a host still prepare and run: finite output, no crash.
TEST(ChainRobustness, ExtremeRatesRun) {
  DenormalGuard guard;
  auto params = std::make_unique<RigParams>();
  params->chainOrder.store(orderOf({0, 1, 2, 3, 4, 7, 8, 9, 10, 12}));
  params->bypassMask.store(0x1FFFu);
  for (float rate : {1.0f, 100.0f, 768000.0f}) {
    // Each rate gets its own chain, so buffers sized for one rate cannot help another.
    auto chain = std::make_unique<ChainKernel>();
    chain->prepare(rate);
    chain->amp.setIRBank({noise(300, 41)});
    params->ampCabIndex.store(1);
    const std::vector<float> x = noise(3000, 42);
    std::vector<float> l(x.size()), r(x.size());
    chain->beginRender(*params);
    chain->processBlock(*params, x.data(), x.data(), l.data(), r.data(), static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << rate;
  }
}

// Random boards and hostile knob values at every rate: nothing but finite output.
TEST(ChainRobustness, HostileRigsGiveOnlyFiniteOutput) {
  DenormalGuard guard;
  // The fixed seed repeats the same sequence of draws on each run. Adding or moving a draw shifts
  // all the later ones, so the cases change with it.
  std::mt19937 rng(1234);
  const auto unit = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };
  // 1e-40 is below the smallest normal float, about 1.2e-38, so it brings a denormal in through
  // the knobs.
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            3e38f,
                            -3e38f,
                            1e-40f};
  auto params = std::make_unique<RigParams>();
  auto chain = std::make_unique<ChainKernel>();
  // The list is kept by hand: a new float knob is tested with hostile values only once its address
  // is added here.
  std::vector<std::atomic<float>*> knobs = {&params->compSustain,
                                            &params->compLevel,
                                            &params->driveDrive,
                                            &params->driveTone,
                                            &params->driveLevel,
                                            &params->fuzzSustain,
                                            &params->fuzzTone,
                                            &params->fuzzLevel,
                                            &params->chRate,
                                            &params->chDepth,
                                            &params->chLag,
                                            &params->chBlend,
                                            &params->dlTimeMs,
                                            &params->dlFeedback,
                                            &params->dlMix,
                                            &params->dlMod,
                                            &params->ampVolume,
                                            &params->ampTreble,
                                            &params->ampBass,
                                            &params->ampReverb,
                                            &params->ampDwell,
                                            &params->ampTremSpeed,
                                            &params->ampTremIntensity,
                                            &params->ampMaster,
                                            &params->qzRate,
                                            &params->qzMix,
                                            &params->qzLap,
                                            &params->qzSwing,
                                            &params->hsSoak,
                                            &params->hsSteam,
                                            &params->hsMurk,
                                            &params->hsMix,
                                            &params->hsTemp,
                                            &params->hsStir,
                                            &params->cvPace,
                                            &params->cvSway,
                                            &params->cvMirage,
                                            &params->cvBells,
                                            &params->cvDrone,
                                            &params->lhBeam,
                                            &params->lhLens,
                                            &params->lhFog,
                                            &params->lhMix,
                                            &params->hgGrain,
                                            &params->hgPour,
                                            &params->hgTurn,
                                            &params->hgSift,
                                            &params->hgMix,
                                            &params->amDial,
                                            &params->amDrift,
                                            &params->amStatic,
                                            &params->amGlow,
                                            &params->amMix,
                                            &params->rvDecay,
                                            &params->rvTone,
                                            &params->rvMod,
                                            &params->rvMix};
  for (float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    // The same chain goes through all rates and trials, so each starts from whatever state the
    // previous hostile settings left behind.
    chain->prepare(rate);
    chain->amp.setIRBank({noise(512, 35), noise(64, 36)});
    for (int trial = 0; trial < 6; ++trial) {
      // About one knob in four gets a special value; the others lie between -2 and 3, which covers
      // both sides of the 0 to 1 range.
      for (std::atomic<float>* k : knobs) k->store(rng() % 4 == 0 ? specials[rng() % 6] : -2.0f + 5.0f * unit());
      // Gives modes from -5 to 7. The cast comes before the subtraction because the generator's
      // value is unsigned and would wrap instead of going negative.
      params->rvMode.store(static_cast<int32_t>(rng() % 13) - 5);
      params->qzBits.store(static_cast<int32_t>(rng()));
      // Gives -1 to 3 for a bank of two responses, so the index runs off both ends.
      params->ampCabIndex.store(static_cast<int32_t>(rng() % 5) - 1);
      params->ampBassSpeaker.store(static_cast<int32_t>(rng() % 2));
      params->ampOn.store(static_cast<int32_t>(rng() % 2));
      params->hsHold.store(static_cast<int32_t>(rng() % 2));
      uint64_t order = 0;
      // Ten random nibbles give repeated kinds and empty codes alike. The order starts from 0 and
      // not from kEmpty, so the nibbles above the tenth hold kind 0.
      for (int s = 0; s < 10; ++s) order |= uint64_t(rng() % 16) << (4 * s);
      params->chainOrder.store(order);
      params->bypassMask.store(static_cast<uint32_t>(rng()));
      // Without this bump the updates would have no new revision to notice and the chain would go
      // on with the previous trial's knobs.
      params->increment(params->revision);
      params->increment(params->cvBellTap);
      params->increment(params->lhHornTap);
      params->increment(params->hgFlipTap);
      const std::vector<float> x =
          noise(static_cast<int>(rate / 4), static_cast<uint32_t>(trial), trial % 2 ? 0.9f : 8.0f);
      std::vector<float> l(x.size()), r(x.size());
      for (std::size_t i = 0; i < x.size();) {
        // Calls of 1 to 300 frames, cut to what remains, put the changes at changing places within
        // the chunks.
        const int n = static_cast<int>(std::min<std::size_t>(1 + rng() % 300, x.size() - i));
        chain->beginRender(*params);
        chain->processBlock(*params, &x[i], &x[i], &l[i], &r[i], n);
        i += static_cast<std::size_t>(n);
      }
      for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]))
            << "rate " << rate << " trial " << trial << " sample " << i;
      }
    }
  }
}

}  // namespace
}  // namespace k72

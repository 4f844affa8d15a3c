// Caravan: footfall accents and bells, the bell tap, the drone's hysteresis, the gait clock, and the
// block path against the frame step written out plainly.
#include "src/dsp/Caravan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "src/dsp/FastMath.h"
#include "tests/dsp/BlendedBlockCheck.h"

namespace k72 {
namespace {

TEST(Caravan, BellsRingOnlyOnAccentedFootfallsAndOnlyAboveTheBellsThreshold) {
  // Accents of footfalls 1, 2, … 8 (the index moves before the accent is read).
  const float accent[8] = {0.0f, 0.55f, 0.0f, 0.85f, 0.4f, 0.0f, 0.6f, 1.0f};
  for (float bells : {0.4f, 0.005f}) {
    Caravan c;
    c.bells = c.bellsCur = bells;
    for (int step = 0; step < 16; ++step) {
      c.bellEnv = 0.0f;
      c.thudEnv = 0.0f;
      c.footfall();
      EXPECT_EQ(c.thudEnv, 1.0f);  // every footfall thuds
      const float a = accent[step % 8];
      if (bells > 0.01f && a > 0.01f) {
        EXPECT_GE(c.bellEnv, 0.55f * a) << "footfall " << step;
        EXPECT_LE(c.bellEnv, 0.85f * a) << "footfall " << step;
      } else {
        EXPECT_EQ(c.bellEnv, 0.0f) << "footfall " << step << " bells " << bells;
      }
    }
  }
}

TEST(Caravan, ATapRingsTheBellAtFullStrength) {
  Caravan c;
  c.bells = c.bellsCur = 0.0f;  // the knob does not gate a tap, it only sets the bell's level
  c.tapPending = true;
  c.process(0.0f, 0.0f);
  EXPECT_FALSE(c.tapPending);
  EXPECT_GE(c.bellEnv, 0.55f * 0.999f);
}

TEST(Caravan, FootfallsComeTwicePerGaitCycle) {
  Caravan c;
  c.pace = 1.0f;  // 1.5 Hz
  c.bells = 0.0f;
  c.drone = 0.0f;
  c.reset();
  int footfalls = 0, last = c.footIndex;
  for (int i = 0; i < 100000; ++i) {
    c.process(0.0f, 0.0f);
    if (c.footIndex != last) ++footfalls;
    last = c.footIndex;
  }
  EXPECT_EQ(footfalls, 6);  // 2.08 s at 1.5 gait cycles a second, one footfall per half
}

int droneFlips(float amplitude) {
  Caravan c;
  int flips = 0;
  float last = c.flip;
  for (int i = 0; i < 48000; ++i) {
    const float x = amplitude * std::sin(6.2831853f * 100.0f * float(i) / 48000.0f);
    c.process(x, x);
    if (c.flip != last) ++flips;
    last = c.flip;
  }
  return flips;
}

TEST(Caravan, TheDroneFlipsOncePerCycleAndQuietSignalsNeverFlipIt) {
  EXPECT_NEAR(droneFlips(0.3f), 100, 1);  // a square at half the input's frequency
  EXPECT_EQ(droneFlips(0.003f), 0);
  EXPECT_EQ(droneFlips(0.0f), 0);
}

// One frame of the Caravan written out plainly, one sample and one sine at a time, on a Caravan's
// own state: the arithmetic the kernel's chunked passes must reproduce.
struct PlainCaravan {
  Caravan c;

  static float wrap(float phase) { return phase >= 1.0f ? phase - 1.0f : phase; }

  Stereo process(float l, float r) {
    l = cleanSample(l);
    r = cleanSample(r);
    c.swayCur.step(c.sway, c.knobCoef);
    c.mirageCur.step(c.mirage, c.knobCoef);
    c.bellsCur.step(c.bells, c.knobCoef);
    c.droneCur.step(c.drone, c.knobCoef);
    c.paceHzCur.step(0.35f + 1.15f * c.pace, c.knobCoef);
    c.lopePhase = advancePhase(c.lopePhase, static_cast<double>(c.paceHzCur) / static_cast<double>(c.sr));
    if (c.lopePhase < 0.5 && c.prevHalf != 0) {
      c.prevHalf = 0;
      c.footfall();
    } else if (c.lopePhase >= 0.5 && c.prevHalf != 1) {
      c.prevHalf = 1;
      c.footfall();
    }
    if (c.tapPending) {
      c.tapPending = false;
      c.strikeBell(1.0f);
    }
    const float m = 0.5f * (l + r);
    c.line.write(m);
    c.hazeP1 = advancePhase(c.hazeP1, 0.13 / static_cast<double>(c.sr));
    c.hazeP2 = advancePhase(c.hazeP2, 0.21 / static_cast<double>(c.sr));
    const float lope = static_cast<float>(c.lopePhase);
    const float wobble = c.mirageDepth * c.mirageCur;
    const float a = c.line.read(std::max(2.0f, c.mirageBase + wobble * sin2piApprox(static_cast<float>(c.hazeP1))));
    const float b =
        c.line.read(std::max(2.0f, 2.3f * c.mirageBase - wobble * sin2piApprox(static_cast<float>(c.hazeP2))));
    float bell = 0.0f;
    if (c.bellEnv > 0.0005f) {
      c.bellP1 = wrap(c.bellP1 + c.bellInc1 * c.bellHit);
      c.bellP2 = wrap(c.bellP2 + c.bellInc2 * c.bellHit);
      if (c.bellRamp < 1.0f) c.bellRamp = std::min(1.0f, c.bellRamp + c.bellRampStep);
      c.bellEnv *= c.bellDecay;
      bell =
          (0.7f * sin2piApprox(c.bellP1) + 0.4f * sin2piApprox(c.bellP2)) * c.bellEnv * c.bellRamp * c.bellsCur * 0.16f;
    }
    float thud = 0.0f;
    if (c.thudEnv > 0.001f) {
      c.thudPhase = wrap(c.thudPhase + c.thudInc);
      c.thudEnv *= c.thudDecay;
      thud = sin2piApprox(c.thudPhase) * c.thudEnv * c.thudEnv * c.swayCur * 0.14f;
    }
    const float level = std::fabs(m);
    c.droneEnv += (level > c.droneEnv ? c.droneAtk : c.droneRel) * (level - c.droneEnv);
    c.preLP += c.preK * (m - c.preLP);
    if (c.signState < 0.0f && c.preLP > 0.004f) {
      c.signState = 1.0f;
      c.flip = -c.flip;
    } else if (c.signState > 0.0f && c.preLP < -0.004f) {
      c.signState = -1.0f;
    }
    c.dLP1 += c.dK1 * (std::min(2.2f * c.droneEnv, 0.5f) * c.flip - c.dLP1);
    c.dLP2 += c.dK2 * (c.dLP1 - c.dLP2);
    const float droneOut = 0.55f * c.droneCur * c.dLP2;
    const float pan = 0.8f * c.swayCur * sin2piApprox(wrapUnit(lope + 0.066845076f * sin2piApprox(lope)));
    const float amp = 1.0f - 0.12f * c.swayCur * (0.5f + 0.5f * sin2piApprox(wrapUnit(2.0f * lope + 0.12732395f)));
    const float gL = 1.41421f * amp * std::sqrt(0.5f * (1.0f - pan));
    const float gR = 1.41421f * amp * std::sqrt(0.5f * (1.0f + pan));
    const float haze = 0.5f * c.mirageCur * (0.6f * a + 0.45f * b);
    const float dryG = 1.0f - 0.34f * c.mirageCur;
    const float extra = thud + bell + droneOut;
    return {gL * (dryG * l + haze) + extra, gR * (dryG * r + haze) + extra};
  }

  void processBlock(float* l, float* r, const float* e, int n) { c.processBlock(l, r, e, n); }
};

// The chunked passes against the plain frame step: calls of 1 to 256 frames, silent frames, every
// knob turned mid-run, a tap, a burst of non-finite and huge input, at the lowest, usual and
// highest rates. Only the AVX2 build's contracted multiply-adds in the mix may move the last bits.
TEST(CaravanBlock, CallsOfAnySizeFollowThePlainFrameStep) {
  for (float rate : {8000.0f, 48000.0f, 384000.0f}) {
    SCOPED_TRACE(rate);
    PlainCaravan block, frames;
    block.c.prepare(rate);
    frames.c.prepare(rate);
    expectBlockMatchesFrames<PlainCaravan>(
        block, frames,
        [](PlainCaravan& k, int b) {
          Caravan& c = k.c;
          if (b == 30) {
            c.pace = 1.0f;
            c.sway = 0.9f;
            c.mirage = 1.0f;
            c.bells = 0.8f;
            c.drone = 0.2f;
          }
          if (b == 45 || b == 46) c.tapPending = true;
          if (b == 80) {
            c.bells = 0.0f;
            c.mirage = 0.0f;
          }
        },
        2e-6f, 30, rate);
  }
}

// The kernel cleans its own input as cleanSample does (non-finite gives 0, the rest is limited), so
// its state stays finite whatever a caller passes.
TEST(CaravanBlock, NonFiniteAndHugeInputIsCleanedAsInTheFrameStep) {
  PlainCaravan block, frames;
  for (float x : {std::nanf(""), INFINITY, -INFINITY, 3e38f, -1e6f, 0.25f}) {
    float l[kMaxChunk], r[kMaxChunk], e[kMaxChunk];
    std::fill(l, l + kMaxChunk, x);
    std::fill(r, r + kMaxChunk, 0.5f * x);
    std::fill(e, e + kMaxChunk, 1.0f);
    block.processBlock(l, r, e, kMaxChunk);
    for (int j = 0; j < kMaxChunk; ++j) frames.process(x, 0.5f * x);
    EXPECT_FLOAT_EQ(block.c.preLP, frames.c.preLP) << x;
    EXPECT_FLOAT_EQ(block.c.droneEnv, frames.c.droneEnv) << x;
    EXPECT_FLOAT_EQ(block.c.line.tap(1), frames.c.line.tap(1)) << x;
    EXPECT_TRUE(std::isfinite(block.c.droneEnv) && std::isfinite(block.c.line.tap(1))) << x;
  }
}

}  // namespace
}  // namespace k72

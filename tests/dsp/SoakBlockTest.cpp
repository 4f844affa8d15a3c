// Hot Springs' block path against a plain frame-by-frame form of the same maths, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "src/dsp/DspMath.h"
#include "src/dsp/FastMath.h"
#include "src/dsp/Soak.h"

namespace k72 {
namespace {

// One frame of the pool written out step by step on a Soak's own fields.
Stereo referenceFrame(Soak& s, float l, float r, float e) {
  l = cleanSample(l);
  r = cleanSample(r);
  const float x = e * 0.5f * (l + r);
  s.holdAmt += (s.holdActive ? s.holdUp : s.holdDown) * ((s.holdActive ? 1.0f : 0.0f) - s.holdAmt);
  const float fbTarget = s.holdActive ? 1.012f : s.feedback;
  s.fbCurrent += (fbTarget > s.fbCurrent ? s.fbUp : s.fbDown) * (fbTarget - s.fbCurrent);
  s.geyser *= s.geyserDecay;
  s.stirCur.step(s.stirTarget, s.stirCoef);
  s.tempCur.step(s.temp, s.knobCoef);
  s.steamCur.step(s.steamDepth, s.knobCoef);
  s.mixCur.step(s.mix, s.knobCoef);
  s.lpCur.step(s.lpCoef, s.knobCoef);
  s.sweepCur.step(s.geyser * s.geyser * s.geyserSweep, s.sweepCoef);
  const double rate = 0.45 + 1.7 * double(s.tempCur);
  s.phase1 = advancePhase(s.phase1, 0.11 * rate / double(s.sr));
  s.phase2 = advancePhase(s.phase2, 0.173 * rate / double(s.sr));
  const float s1 = sin2piApprox(float(s.phase1));
  const float s2 = sin2piApprox(float(s.phase2));
  const float depth = s.steamCur + s.stirCur * s.stirDepth;
  const float rA = s.lineA.read(std::max(2.0f, s.baseA + depth * s1 - s.sweepCur));
  const float rB = s.lineB.read(std::max(2.0f, s.baseB - depth * s2 - s.sweepCur));
  s.lpA += s.lpCur * (rA - s.lpA);
  s.lpB += s.lpCur * (rB - s.lpB);
  s.lineA.write(tanhApprox(s.fbCurrent * s.lpB + x));
  s.lineB.write(tanhApprox(s.fbCurrent * s.lpA + 0.7f * x));
  const float wash = 0.5f * (s.lpA + s.lpB);
  if (wash > 0.0f && s.lastWash <= 0.0f) s.flip = -s.flip;
  s.lastWash = wash;
  s.bubbleLP += 0.02f * (std::min(0.8f, 2.0f * std::fabs(wash)) * s.flip - s.bubbleLP);
  const float bubble = s.bubbleLP * s.bubbleAmt * (0.25f + 1.9f * s.tempCur);
  const float dryK = 0.9f - 0.82f * s.holdAmt;
  s.dryLPL += dryK * (l - s.dryLPL);
  s.dryLPR += dryK * (r - s.dryLPR);
  const float wetGain = s.mixCur * e * (1.0f + 0.35f * s.sweepCur / std::max(1.0f, s.geyserSweep));
  const float dryGain = (1.0f - 0.55f * s.mixCur * e) * (1.0f - 0.3f * s.holdAmt * e);
  const float toneK = s.kToneCold + (s.kToneHot - s.kToneCold) * s.tempCur * s.tempCur;
  s.wtL += toneK * (s.lpA + bubble - s.wtL);
  s.wtR += toneK * (s.lpB + bubble - s.wtR);
  return {wetGain * s.wtL + dryGain * s.dryLPL, wetGain * s.wtR + dryGain * s.dryLPR};
}

// Knob moves and gestures as the chain's control update makes them, at the start of a call.
void moveKnobs(Soak& s, std::mt19937& rng, bool gestures) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const unsigned what = rng() % 6;
  switch (what == 3 && !gestures ? 5 : what) {
    case 0:
      s.temp = unit(rng);
      break;
    case 1: {
      const float steam = unit(rng);
      s.steamDepth = steam * steam * std::min(700.0f, 0.012f * s.sr);
      break;
    }
    case 2:
      s.stirTarget = unit(rng);
      break;
    case 3: {  // hold, or let go and throw a geyser
      const bool hold = !s.holdActive;
      if (s.holdActive && !hold) s.geyser = 1.0f;
      s.holdActive = hold;
      break;
    }
    case 4:
      s.mix = unit(rng);
      s.lpCoef = cornerCoef(350.0f + 6500.0f * std::pow(0.12f, unit(rng)), s.sr);
      break;
    default:
      break;  // nothing moves: the settled path
  }
}

float hostile(std::mt19937& rng, int i) {
  if (i % 997 == 13) return std::numeric_limits<float>::quiet_NaN();
  if (i % 1499 == 7) return std::numeric_limits<float>::infinity();
  if (i % 2003 == 5) return 3e20f;
  return std::uniform_real_distribution<float>(-0.9f, 0.9f)(rng);
}

// Calls of 1, 3, 16, 17 and 256 frames, the engage amount gliding, knobs moving between calls for
// a second and then left to settle for two, hostile samples now and then; at a low, a usual and the
// highest rate, once without hold gestures (so that no geyser keeps the controls moving), and once
// with lines read so short that a chunk's reads reach its own writes.
TEST(SoakBlock, CallsOfAnySizeGiveTheFrameByFrameBits) {
  struct Case {
    float rate;
    bool gestures;
    float shortBase;  // 0: the usual line centres
  };
  for (const Case c : {Case{8000.0f, true, 0.0f}, Case{48000.0f, false, 0.0f}, Case{384000.0f, true, 0.0f},
                       Case{48000.0f, true, 6.0f}}) {
    Soak block, frame;
    block.prepare(c.rate);
    frame.prepare(c.rate);
    if (c.shortBase > 0.0f) block.baseA = block.baseB = frame.baseA = frame.baseB = c.shortBase;
    std::mt19937 rng(41), knobs(43), knobsFrame(43);
    const int sizes[] = {1, 3, 16, 17, 256};
    std::vector<float> l(256), r(256), e(256);
    float engage = 0.0f;
    int frames = 0;
    for (int call = 0; frames < 144000; ++call) {
      const int n = sizes[call % 5];
      if ((frames / 48000) % 3 == 0) {
        moveKnobs(block, knobs, c.gestures);
        moveKnobs(frame, knobsFrame, c.gestures);
      }
      const float target = (call / 40) % 3 == 1 ? 0.0f : 1.0f;
      for (int j = 0; j < n; ++j, ++frames) {
        l[size_t(j)] = hostile(rng, frames);
        r[size_t(j)] = hostile(rng, frames + 1);
        engage += 0.01f * (target - engage);
        e[size_t(j)] = engage;
      }
      std::vector<float> wantL(l.begin(), l.begin() + n), wantR(r.begin(), r.begin() + n);
      for (int j = 0; j < n; ++j) {
        const Stereo y = referenceFrame(frame, wantL[size_t(j)], wantR[size_t(j)], e[size_t(j)]);
        wantL[size_t(j)] = y.l;
        wantR[size_t(j)] = y.r;
      }
      block.processBlock(l.data(), r.data(), e.data(), n);
      for (int j = 0; j < n; ++j) {
        ASSERT_EQ(l[size_t(j)], wantL[size_t(j)]) << c.rate << " call " << call << " frame " << j;
        ASSERT_EQ(r[size_t(j)], wantR[size_t(j)]) << c.rate << " call " << call << " frame " << j;
      }
    }
    EXPECT_EQ(block.phase1, frame.phase1);
    EXPECT_EQ(block.lineA.writePos, frame.lineA.writePos);
    EXPECT_EQ(block.lineA.buffer, frame.lineA.buffer);
    EXPECT_EQ(block.lineB.buffer, frame.lineB.buffer);
  }
}

}  // namespace
}  // namespace k72

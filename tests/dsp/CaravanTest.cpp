// Caravan: footfall accents and bells, the bell tap, the drone's hysteresis and the gait clock.
#include "src/dsp/Caravan.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace k72

// The knob laws: each range's ends and worked values, each law against its inverse, the reverb's mode rows.
#include "src/rig/KnobTaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace k72 {
namespace {

TEST(KnobTaper, ExactValuesAndClamps) {
  EXPECT_FLOAT_EQ(knobTaper(1, 0.0f), 0.6f);
  EXPECT_FLOAT_EQ(knobTaper(1, 1.0f), 8.0f);
  EXPECT_NEAR(knobTaper(5, 0.5f), std::sqrt(1.2f * 20.0f), 1e-5f);
  EXPECT_FLOAT_EQ(knobTaper(-3, 2.0f), 2.5f);
  EXPECT_FLOAT_EQ(knobTaper(0, 0.0f), 0.3f);
  EXPECT_FLOAT_EQ(knobTaper(2, 1.0f), 20.0f);
  EXPECT_FLOAT_EQ(knobTaper(1, std::numeric_limits<float>::quiet_NaN()), 0.6f);
}

// Every continuous knob law over the knob's range: the ends land on their stated values, a quarter turn on its
// worked value, the law moves one way only, and each value goes back to its knob (through the inverse the code
// uses where there is one, else through the closed form). Float laws are held to float's precision.
TEST(KnobTaper, LawsHoldAgainstTheirInverses) {
  struct Law {
    const char* name;
    double (*law)(double);
    double (*inverse)(double);
    double atZero, atQuarter, atOne;
    double tolerance;  // relative, on the value and (absolute) on the knob
  };
  const Law laws[] = {
      {"delay ms", delayTaperMs, delayTaperKnob, 20.0, 63.245553203, 2000.0, 1e-10},
      {"quartz ms", [](double k) { return double(quartzTaperMs(float(k))); },
       [](double ms) { return std::log(400.0 / ms) / std::log(10.0); }, 400.0, 224.936530, 40.0, 1e-6},
      {"chorus Hz", chorusRateHz, [](double hz) { return std::log(hz / 0.1) / std::log(50.0); }, 0.1, 0.265914795, 5.0,
       1e-8},
      {"looper BPM", looperTempoBPM, looperTempoKnob, 40.0, 90.0, 240.0, 1e-12},
      {"room s", [](double k) { return double(knobTaper(0, float(k))); },
       [](double t) { return std::log(t / 0.3) / std::log(2.5 / 0.3); }, 0.3, 0.509713, 2.5, 1e-6},
      {"plate s", [](double k) { return double(knobTaper(1, float(k))); },
       [](double t) { return std::log(t / 0.6) / std::log(8.0 / 0.6); }, 0.6, 1.146531, 8.0, 1e-6},
      {"hall s", [](double k) { return double(knobTaper(2, float(k))); },
       [](double t) { return std::log(t / 1.2) / std::log(20.0 / 1.2); }, 1.2, 2.424619, 20.0, 1e-6},
  };
  for (const Law& l : laws) {
    EXPECT_NEAR(l.law(0.0), l.atZero, l.tolerance * l.atZero) << l.name;
    EXPECT_NEAR(l.law(0.25), l.atQuarter, 1e-6 * l.atQuarter) << l.name;
    EXPECT_NEAR(l.law(1.0), l.atOne, l.tolerance * l.atOne) << l.name;
    const bool rising = l.atOne > l.atZero;
    double last = l.law(0.0);
    for (int i = 1; i <= 1000; ++i) {
      const double k = i / 1000.0;
      const double v = l.law(k);
      ASSERT_TRUE(rising ? v > last : v < last) << l.name << " at " << k;
      ASSERT_NEAR(l.inverse(v), k, l.tolerance) << l.name << " at " << k;
      last = v;
    }
  }
  EXPECT_EQ(delayTaperMs(0.0), 20.0);
  EXPECT_EQ(delayTaperMs(1.0), 2000.0);
  EXPECT_EQ(quartzTaperMs(0.0f), 400.0f);

  // The inverses the code uses map their whole ranges back onto 0..1, and a whole value set through one reads
  // back as the same whole value (the delay's readout needs a nudge for that: see the tap tempo).
  for (int ms = 20; ms <= 2000; ++ms) {
    const double k = delayTaperKnob(double(ms));
    ASSERT_GE(k, -1e-15) << ms;
    ASSERT_LE(k, 1.0 + 1e-15) << ms;
    ASSERT_NEAR(delayTaperMs(k), double(ms), 1e-9 * ms) << ms;
  }
  for (int bpm = 40; bpm <= 240; ++bpm) {
    const double k = looperTempoKnob(double(bpm));
    ASSERT_GE(k, 0.0) << bpm;
    ASSERT_LE(k, 1.0) << bpm;
    ASSERT_EQ(std::trunc(looperTempoBPM(k)), double(bpm)) << bpm;
  }
}

// The reverb's mode: the nearest row to 2·knob, halves away from zero, clamped, whatever the knob holds; each
// row's own knob selects it.
TEST(KnobTaper, ReverbModeRowRoundsAndClamps) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double knob;
    int row;
  };
  const Case cases[] = {{std::nan(""), 0}, {-inf, 0},   {-0.3, 0}, {0.0, 0}, {0.2499, 0}, {0.25, 1},
                        {0.5, 1},          {0.7499, 1}, {0.75, 2}, {1.0, 2}, {1e300, 2},  {inf, 2}};
  for (const Case& c : cases) EXPECT_EQ(reverbModeRow(c.knob), c.row) << c.knob;
  for (int row = 0; row <= 2; ++row) EXPECT_EQ(reverbModeRow(reverbModeKnob(row)), row);
}

}  // namespace
}  // namespace k72

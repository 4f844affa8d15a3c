// The sound as it stood before the per-sample paths were reworked for speed: a full board and a
// ringing chord against tables recorded from the earlier code, and the vector sine's lanes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "src/dsp/ChainKernel.h"
#include "src/dsp/DenormalGuard.h"
#include "src/dsp/FastMath.h"
#include "src/dsp/RigParams.h"
#include "src/dsp/StringBank.h"

namespace k72 {
namespace {

// Level and one sample of a window, as the earlier code rendered them.
struct Window {
  float rmsL, rmsR, midL, midR;
};

// RMS levels agree to 1e-4 of their size and single samples to 1e-5 (−100 dB of full scale):
// far below hearing, far above the last-bit differences a reordered sum may make.
void expectClose(double rms, float want, const char* what, int w) {
  EXPECT_NEAR(rms, double(want), 1e-4 * double(want)) << what << " window " << w;
}

// Reverb, fuzz, Sahara, Hot Springs, Lighthouse, Wireless, chorus and delay, amp off: the heaviest
// board, every kernel at its knob defaults, fed a decaying two-tone burst in 256-frame calls.
TEST(ReferenceSound, TheHeaviestBoardSoundsAsBefore) {
  static constexpr std::array<Window, 12> kWant = {{
      {6.5367699e-02f, 4.7480617e-02f, 2.0304669e-02f, -8.0037087e-02f},
      {6.6140529e-02f, 5.0925694e-02f, -7.5591221e-02f, -3.5027243e-02f},
      {7.3078584e-02f, 5.3964616e-02f, 5.6423761e-02f, -5.6924671e-02f},
      {4.0165347e-02f, 4.8490769e-02f, -1.2376549e-02f, -5.5097207e-02f},
      {4.9283409e-02f, 6.9888887e-02f, -1.7631743e-02f, 4.1288342e-03f},
      {4.7975783e-02f, 6.3033317e-02f, 3.6774494e-02f, 4.6792217e-02f},
      {4.0490133e-02f, 6.7828984e-02f, -6.2435143e-02f, -1.6655038e-01f},
      {3.8982278e-02f, 5.8152372e-02f, 1.3906903e-02f, 3.7852317e-02f},
      {5.7539324e-02f, 6.0616731e-02f, -3.3476986e-02f, -4.0149461e-02f},
      {7.5646887e-02f, 4.9982507e-02f, -1.1148912e-02f, 4.1292228e-02f},
      {5.8059632e-02f, 4.1500439e-02f, -3.6536898e-02f, 3.0046433e-02f},
      {6.3248021e-02f, 5.2577564e-02f, -2.6511913e-02f, 3.3663623e-02f},
  }};
  DenormalGuard guard;
  auto p = std::make_unique<RigParams>();
  auto chain = std::make_unique<ChainKernel>();
  chain->prepare(48000.0f);
  p->chainOrder.store(0xFF43B9782Cull);
  p->bypassMask.store((1u << 12) | (1u << 2) | (1u << 8) | (1u << 7) | (1u << 9) | (1u << 11) | (1u << 3) | (1u << 4));
  p->ampOn.store(0);
  constexpr int kWin = 4800;
  std::vector<float> l(256), r(256);
  double sl = 0.0, sr = 0.0;
  float ml = 0.0f, mr = 0.0f;
  int w = 0;
  for (int t = 0; w < int(kWant.size());) {
    for (int i = 0; i < 256; ++i, ++t) {
      const float env = std::exp(-3.0f * float(t % 24000) / 48000.0f);
      l[size_t(i)] = 0.3f * env * std::sin(0.0256563f * float(t % 48000));  // 196 Hz
      r[size_t(i)] = 0.2f * env * std::sin(0.0513127f * float(t % 48000));
    }
    chain->beginRender(*p);
    chain->processBlock(*p, l.data(), r.data(), l.data(), r.data(), 256);
    for (int i = 0; i < 256 && w < int(kWant.size()); ++i) {
      const int frame = t - 256 + i;
      sl += double(l[size_t(i)]) * double(l[size_t(i)]);
      sr += double(r[size_t(i)]) * double(r[size_t(i)]);
      if (frame % kWin == kWin / 2) {
        ml = l[size_t(i)];
        mr = r[size_t(i)];
      }
      if ((frame + 1) % kWin == 0) {
        const Window& want = kWant[size_t(w)];
        expectClose(std::sqrt(sl / kWin), want.rmsL, "left", w);
        expectClose(std::sqrt(sr / kWin), want.rmsR, "right", w);
        EXPECT_NEAR(ml, want.midL, 1e-5f) << "window " << w;
        EXPECT_NEAR(mr, want.midR, 1e-5f) << "window " << w;
        sl = sr = 0.0;
        ++w;
      }
    }
  }
}

// An open E chord on the guitar; half way a slide, a bend and a damp.
TEST(ReferenceSound, TheStringsSoundAsBefore) {
  static constexpr std::array<std::array<float, 2>, 12> kWant = {{
      {2.0490914e-01f, 3.5271448e-01f},
      {1.8465543e-01f, -3.1267747e-01f},
      {1.8687082e-01f, -1.3756017e-01f},
      {1.8067962e-01f, -1.4134058e-01f},
      {1.7235434e-01f, 2.5153533e-04f},
      {1.7176454e-01f, 1.1261579e-01f},
      {1.3687523e-01f, -8.1808120e-03f},
      {1.2939718e-01f, -8.6649254e-02f},
      {1.1474001e-01f, -3.8786706e-02f},
      {1.2342882e-01f, -1.1019145e-01f},
      {1.1555391e-01f, 2.9831329e-01f},
      {1.0539985e-01f, 1.3198706e-02f},
  }};
  DenormalGuard guard;
  StringBank bank;
  bank.prepare(48000.0f);
  const float chord[6] = {40.0f, 47.0f, 52.0f, 56.0f, 59.0f, 64.0f};
  for (int s = 0; s < 6; ++s) bank.pluck(s, chord[s], 0.8f);
  for (int w = 0; w < int(kWant.size()); ++w) {
    if (w == 6) {
      bank.slide(2, 55.0f);
      bank.bend(4, 80.0f);
      bank.damp(0);
    }
    bank.drainCommands();
    double acc = 0.0;
    float mid = 0.0f;
    for (int i = 0; i < 2400; ++i) {
      const float y = bank.renderSample();
      acc += double(y) * double(y);
      if (i == 1200) mid = y;
    }
    expectClose(std::sqrt(acc / 2400.0), kWant[size_t(w)][0], "strings", w);
    EXPECT_NEAR(mid, kWant[size_t(w)][1], 1e-5f) << "window " << w;
  }
}

TEST(FastMath, FourSinesAreTheScalarSinesBitForBit) {
  for (int i = 0; i < 100000; ++i) {
    const float p = float(i) / 100000.0f;
    const V4 v = sin2pi4(p, 1.0f - p, 0.5f * p, p * p);
    EXPECT_EQ(v[0], sin2piApprox(p));
    EXPECT_EQ(v[1], sin2piApprox(1.0f - p));
    EXPECT_EQ(v[2], sin2piApprox(0.5f * p));
    EXPECT_EQ(v[3], sin2piApprox(p * p));
  }
}

TEST(FastMath, WrapUnitFoldsIntoOneCycle) {
  const std::array<std::array<float, 2>, 7> cases = {
      {{-0.25f, 0.75f}, {0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 0.0f}, {1.25f, 0.25f}, {2.5f, 0.5f}, {-1.5f, 0.5f}}};
  for (const auto& c : cases) EXPECT_EQ(wrapUnit(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace k72

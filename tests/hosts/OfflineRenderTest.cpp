// The levels the demo's table and the render's line report: taken from every channel of a render.
#include "hosts/cli/OfflineRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace k72cli {
namespace {

TEST(OfflineRenderLevels, PeakAndRmsCoverBothChannels) {
  struct Case {
    const char* what;
    std::vector<std::vector<float>> channels;
    double peak, rms;  // dB full scale
  };
  const double inf = INFINITY;
  const Case cases[] = {
      {"the right channel louder", {{0.5f, -0.5f}, {1.0f, -1.0f}}, 0.0, 10 * std::log10(0.625)},
      {"the left channel louder", {{-1.0f, 1.0f}, {0.5f, 0.5f}}, 0.0, 10 * std::log10(0.625)},
      {"equal channels", {{0.5f, -0.5f}, {0.5f, -0.5f}}, 20 * std::log10(0.5), 20 * std::log10(0.5)},
      {"one silent channel", {{0.0f, 0.0f}, {1.0f, 1.0f}}, 0.0, 10 * std::log10(0.5)},
      {"silence", {{0.0f}, {0.0f}}, -inf, -inf},
      {"nothing", {}, -inf, -inf},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(peakDb(c.channels), c.peak) << c.what;
    if (std::isinf(c.rms))
      EXPECT_EQ(rmsDb(c.channels), c.rms) << c.what;
    else
      EXPECT_NEAR(rmsDb(c.channels), c.rms, 1e-9) << c.what;
  }
  EXPECT_NEAR(rmsDb(std::vector<float>{0.5f, -0.5f}), 20 * std::log10(0.5), 1e-9);  // one channel as before
}

}  // namespace
}  // namespace k72cli

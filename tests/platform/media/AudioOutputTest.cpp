// The device output refuses what it cannot play.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/media/DeviceOutput.h"

namespace {

namespace fs = std::filesystem;

// Offers the device output a missing file and a text file named like a sound, and expects a null
// result from start for both, without an exception.
TEST(DeviceOutput, RefusesWhatIsNoSound) {
  const auto device = media::makeDeviceOutput();
  EXPECT_EQ(device->start("/nonexistent/audio.wav", [] {}), nullptr);
  const fs::path garbage = fs::temp_directory_path() / "k72-not-a-sound.wav";
  std::ofstream(garbage) << "not a sound";
  EXPECT_EQ(device->start(garbage, [] {}), nullptr);
  fs::remove(garbage);
}

}  // namespace

// Files mixed into a stream's output: what is refused, what a block holds after the mix (at the stream's rate and at
// another, in any block size, mono and stereo), the one finish call, a file started over another, and a mix that
// allocates nothing.
#include "platform/media/StreamOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/Queues.h"
#include "platform/media/SoundFile.h"
#include "tests/support/CountingAllocator.h"

namespace {

namespace fs = std::filesystem;

class StreamOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder); }
  void TearDown() override { fs::remove_all(folder); }

  // A stereo file of `frames` frames at `rate`: the left side counts up in steps of 1/1024, the right side down.
  fs::path file(const std::string& name, std::int64_t frames, double rate) {
    std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
      left[i] = float(i % 512) / 1024.0f;
      right[i] = -left[i];
    }
    const fs::path path = folder / name;
    EXPECT_TRUE(media::writeWav16(path, {left, right}, rate));
    return path;
  }
  // The file's frames as read back (16-bit), interleaved.
  static std::vector<float> samples(const fs::path& path) { return media::readSound(path)->samples; }

  // Mixes `total` frames in blocks of `block` into channels holding `bed`; the mixed channels.
  std::vector<std::vector<float>> mixAll(std::size_t total, unsigned block, unsigned channels, float bed = 0.25f) {
    std::vector<std::vector<float>> out(channels, std::vector<float>(total, bed));
    for (std::size_t at = 0; at < total; at += block) {
      const auto n = static_cast<unsigned>(std::min<std::size_t>(block, total - at));
      float* outs[2] = {out[0].data() + at, channels > 1 ? out[1].data() + at : nullptr};
      output.mix(outs, channels, n);
    }
    return out;
  }

  const fs::path folder = fs::temp_directory_path() / ("k72-stream-output-" + std::to_string(::getpid()));
  fnd::ManualExecutor main;
  media::StreamOutput output{main};
};

TEST_F(StreamOutputTest, RefusesWhatItCannotPlay) {
  const fs::path sound = file("sound.wav", 100, 48000);
  EXPECT_EQ(output.start(sound, [] {}), nullptr) << "the stream's rate is not known yet";
  output.setRate(48000);
  const fs::path garbage = folder / "garbage.wav";
  std::ofstream(garbage) << "not a sound";
  const fs::path empty = file("empty.wav", 0, 48000);
  for (const fs::path& path : {folder / "missing.wav", garbage, empty, folder})
    EXPECT_EQ(output.start(path, [] {}), nullptr) << path;
  EXPECT_NE(output.start(sound, [] {}), nullptr);
  output.setRate(std::nan(""));
  EXPECT_EQ(output.start(sound, [] {}), nullptr);
}

TEST_F(StreamOutputTest, AFileAtTheStreamsRateIsAddedFrameForFrameInAnyBlockSize) {
  output.setRate(44100);
  const fs::path sound = file("sound.wav", 1000, 44100);
  const std::vector<float> want = samples(sound);
  for (const unsigned block : {1u, 7u, 256u, 4096u}) {
    for (const unsigned channels : {1u, 2u}) {
      auto playback = output.start(sound, [] {});
      ASSERT_NE(playback, nullptr);
      const auto out = mixAll(1200, block, channels);
      for (std::size_t i = 0; i < 1200; ++i) {
        const float l = i < 1000 ? want[2 * i] : 0.0f, r = i < 1000 ? want[2 * i + 1] : 0.0f;
        if (channels == 1) {
          ASSERT_FLOAT_EQ(out[0][i], 0.25f + 0.5f * (l + r)) << "block " << block << ", frame " << i;
        } else {
          ASSERT_FLOAT_EQ(out[0][i], 0.25f + l) << "block " << block << ", frame " << i;
          ASSERT_FLOAT_EQ(out[1][i], 0.25f + r) << "block " << block << ", frame " << i;
        }
      }
    }
  }
}

TEST_F(StreamOutputTest, AFileAtAnotherRateTakesTheStreamsRate) {
  output.setRate(48000);
  auto playback = output.start(file("half.wav", 24000, 24000), [] {});  // one second
  ASSERT_NE(playback, nullptr);
  const auto out = mixAll(60000, 333, 2, 0.0f);
  std::size_t last = 0;
  for (std::size_t i = 0; i < out[0].size(); ++i)
    if (out[0][i] != 0.0f) last = i;
  EXPECT_NEAR(double(last), 48000.0, 300.0) << "one second at the stream's rate";
  // The ramp (1/1024 a frame at 24 kHz) climbs half as steeply at 48 kHz, away from its folds and the filter's ends.
  EXPECT_NEAR(out[0][2300] - out[0][2100], 100.0f / 1024.0f, 0.01f);
  EXPECT_NEAR(out[1][2300], -out[0][2300], 1e-6f);
}

TEST_F(StreamOutputTest, TheFinishComesOnceOnTheMainQueueAfterTheEndAndNotForAStoppedFile) {
  output.setRate(48000);
  const fs::path sound = file("sound.wav", 4800, 48000);  // 0.1 s
  int finished = 0;
  auto playback = output.start(sound, [&] { ++finished; });
  main.advance(1.0);
  EXPECT_EQ(finished, 0) << "nothing was played yet";
  mixAll(4800, 256, 2);
  main.advance(1.0);
  EXPECT_EQ(finished, 0) << "the stream took the last frame, but has not yet been asked for more";
  mixAll(256, 256, 2);
  main.advance(media::StreamOutput::finishCheckSeconds);
  EXPECT_EQ(finished, 1);
  main.advance(1.0);
  mixAll(256, 256, 2);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(main.pending(), 0u) << "no more checks after the finish";

  int stoppedFinished = 0;
  playback = output.start(sound, [&] { ++stoppedFinished; });
  playback.reset();
  mixAll(9600, 256, 2);
  main.advance(1.0);
  EXPECT_EQ(stoppedFinished, 0);
  EXPECT_EQ(main.pending(), 0u);
}

TEST_F(StreamOutputTest, AFileStartedOverAnotherTakesItsPlaceAndTheFirstOnesEndLeavesItPlaying) {
  output.setRate(48000);
  const fs::path first = file("first.wav", 1000, 48000);
  auto one = output.start(first, [] {});
  mixAll(100, 100, 2);
  const fs::path second = file("second.wav", 1000, 48000);
  auto two = output.start(second, [] {});
  one.reset();
  const auto out = mixAll(1, 1, 2, 0.0f);
  EXPECT_FLOAT_EQ(out[0][0], samples(second)[0]) << "the second file plays from its beginning";
  two.reset();
  EXPECT_EQ(mixAll(1, 1, 2, 0.0f)[0][0], 0.0f);
}

TEST_F(StreamOutputTest, MixingAllocatesNothing) {
  for (const double rate : {48000.0, 44100.0}) {
    output.setRate(rate);
    auto playback = output.start(file("sound.wav", 48000, 48000), [] {});
    ASSERT_NE(playback, nullptr);
    std::vector<float> left(512), right(512);
    float* outs[2] = {left.data(), right.data()};
    k72test::AllocationCounter counter;
    for (int block = 0; block < 200; ++block) output.mix(outs, 2, 512);
    EXPECT_EQ(counter.count(), 0u) << rate;
    fs::remove(folder / "sound.wav");
  }
}

}  // namespace

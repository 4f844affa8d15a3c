// Files streamed into a stream's output: what is refused, what a block holds after the mix (at the stream's rate and
// at another, in any block size, mono and stereo), a file longer than ten minutes played whole through the small
// ring, a reader held back, files cut short or still growing, the one finish call, a file started over another, the
// memory held, a mix that allocates nothing, and the output's own reader thread.
#include "platform/media/StreamOutput.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/Queues.h"
#include "platform/media/Resampler.h"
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
  // A stereo file of `frames` frames at `rate` that is never silent on the left, and on the right takes another
  // course, so that any frame out of place or lost shows.
  fs::path song(const std::string& name, std::int64_t frames, double rate) {
    std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
      left[i] = 0.1f + 0.4f * float(std::sin(double(i) * 0.01) * std::sin(double(i) * 0.0003) + 1.0) / 2.0f;
      right[i] = float(i % 997) / 2000.0f - 0.25f;
    }
    const fs::path path = folder / name;
    EXPECT_TRUE(media::writeWav16(path, {left, right}, rate));
    return path;
  }
  // The file's frames as read back (16-bit), interleaved.
  static std::vector<float> samples(const fs::path& path) { return media::readSound(path)->samples; }

  // One turn of the reader.
  void read() { reader.advance(media::StreamOutput::readCheckSeconds); }

  // Mixes `total` frames in blocks of `block` into channels holding `bed`; the mixed channels.
  std::vector<std::vector<float>> mixAll(std::size_t total, unsigned block, unsigned channels, float bed = 0.25f) {
    return mixWith(output, total, block, channels, bed);
  }
  static std::vector<std::vector<float>> mixWith(media::StreamOutput& out, std::size_t total, unsigned block,
                                                 unsigned channels, float bed = 0.0f) {
    std::vector<std::vector<float>> mixed(channels, std::vector<float>(total, bed));
    for (std::size_t at = 0; at < total; at += block) {
      const auto n = static_cast<unsigned>(std::min<std::size_t>(block, total - at));
      float* outs[2] = {mixed[0].data() + at, channels > 1 ? mixed[1].data() + at : nullptr};
      out.mix(outs, channels, n);
    }
    return mixed;
  }
  // Appends the mixed stereo frames to `into`, interleaved.
  static void append(std::vector<float>& into, const std::vector<std::vector<float>>& mixed) {
    for (std::size_t i = 0; i < mixed[0].size(); ++i) {
      into.push_back(mixed[0][i]);
      into.push_back(mixed[1][i]);
    }
  }

  const fs::path folder = fs::temp_directory_path() / ("k72-stream-output-" + std::to_string(::getpid()));
  fnd::ManualExecutor main, reader;
  media::StreamOutput output{main, reader};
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
  output.setRate(48000);
  output.stop();
  EXPECT_EQ(output.start(sound, [] {}), nullptr) << "a stopped output starts nothing";
}

TEST_F(StreamOutputTest, AFileAtTheStreamsRateIsAddedFrameForFrameInAnyBlockSize) {
  output.setRate(44100);
  const fs::path sound = file("sound.wav", 1000, 44100);
  const std::vector<float> want = samples(sound);
  for (const unsigned block : {1u, 7u, 256u, 4096u}) {
    for (const unsigned channels : {1u, 2u}) {
      auto playback = output.start(sound, [] {});
      ASSERT_NE(playback, nullptr);
      read();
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
  read();
  const auto out = mixAll(60000, 333, 2, 0.0f);
  std::size_t last = 0;
  for (std::size_t i = 0; i < out[0].size(); ++i)
    if (out[0][i] != 0.0f) last = i;
  EXPECT_NEAR(double(last), 48000.0, 300.0) << "one second at the stream's rate";
  // The ramp (1/1024 a frame at 24 kHz) climbs half as steeply at 48 kHz, away from its folds and the filter's ends.
  EXPECT_NEAR(out[0][2300] - out[0][2100], 100.0f / 1024.0f, 0.01f);
  EXPECT_NEAR(out[1][2300], -out[0][2300], 1e-6f);
}

// Eleven minutes (at a low rate, so the test stays quick) through a ring of two seconds, converted on the way, by a
// device loop far faster than real time that lets the reader take a turn between seconds: every frame the whole
// conversion gives comes, in order, then silence, and the finish comes once.
TEST_F(StreamOutputTest, AFileLongerThanTenMinutesPlaysWholeInOrderAndEndsOnce) {
  constexpr double kFileRate = 1000, kStreamRate = 1470;
  const fs::path sound = song("session.wav", 11 * 60 * 1000, kFileRate);
  const auto want = media::resample(samples(sound), 2, kFileRate, kStreamRate);
  ASSERT_TRUE(want);
  output.setRate(kStreamRate);
  int finished = 0;
  auto playback = output.start(sound, [&] { ++finished; });
  ASSERT_NE(playback, nullptr);
  std::vector<float> got;
  for (int second = 0; finished == 0 && second < 12 * 60; ++second) {
    read();
    append(got, mixAll(1470, 333, 2, 0.0f));
    main.advance(media::StreamOutput::finishCheckSeconds);
  }
  EXPECT_EQ(finished, 1);
  ASSERT_GE(got.size(), want->size());
  for (std::size_t i = 0; i < want->size(); ++i)
    ASSERT_NEAR(got[i], (*want)[i], 1e-5f) << "frame " << i / 2 << " of " << want->size() / 2;
  for (std::size_t i = want->size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0.0f) << "after the end, frame " << i / 2;
  main.advance(1.0);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(main.pending(), 0u);
  EXPECT_EQ(reader.pending(), 0u) << "the reader stops once the file is read";
}

// The reader held back: the stream plays what the ring holds, then silence, and the file goes on where it was once
// the reader has had a turn; running dry is not the file's end.
TEST_F(StreamOutputTest, AReaderHeldBackGivesSilenceThenTheFileGoesOnWhereItWas) {
  output.setRate(1000);
  const fs::path sound = song("song.wav", 10000, 1000);
  const std::vector<float> want = samples(sound);
  int finished = 0;
  auto playback = output.start(sound, [&] { ++finished; });
  read();  // two seconds ahead
  std::vector<float> got;
  append(got, mixAll(1500, 100, 2, 0.0f));
  append(got, mixAll(1000, 64, 2, 0.0f));  // the last 500 frames of the ring, then 500 of silence
  append(got, mixAll(300, 64, 2, 0.0f));   // silence
  main.advance(1.0);
  EXPECT_EQ(finished, 0) << "the ring ran dry, the file did not end";
  read();
  append(got, mixAll(1000, 100, 2, 0.0f));
  ASSERT_EQ(got.size(), 2u * 3800);
  for (std::size_t f = 0; f < 3800; ++f) {
    const std::size_t from = f < 2000 ? f : f < 2800 ? SIZE_MAX : f - 800;
    for (int side = 0; side < 2; ++side)
      ASSERT_EQ(got[2 * f + side], from == SIZE_MAX ? 0.0f : want[2 * from + side]) << "frame " << f;
  }
}

// What a file held when it was opened plays, and then it ends: more written to it while it plays (a long recording
// in progress) is not played, and a file cut short plays up to its cut, never what is no longer there.
TEST_F(StreamOutputTest, AFileCutShortOrStillGrowingPlaysWhatIsThereAndEnds) {
  output.setRate(1000);
  const std::vector<float> want = samples(song("whole.wav", 10000, 1000));
  const auto playToEnd = [&](const std::function<void()>& meanwhile) {
    int finished = 0;
    auto playback = output.start(folder / "take.wav", [&] { ++finished; });
    EXPECT_NE(playback, nullptr);
    read();
    std::vector<float> got;
    append(got, mixAll(500, 100, 2, 0.0f));
    meanwhile();
    for (int turn = 0; turn < 20 && finished == 0; ++turn) {
      read();
      append(got, mixAll(1000, 100, 2, 0.0f));
      main.advance(media::StreamOutput::finishCheckSeconds);
    }
    EXPECT_EQ(finished, 1);
    std::size_t played = 0;  // frames until the first silent one
    while (2 * played < got.size() && got[2 * played] != 0.0f) ++played;
    for (std::size_t i = 0; i < 2 * played; ++i) EXPECT_EQ(got[i], want[i]) << "frame " << i / 2;
    for (std::size_t i = 2 * played; i < got.size(); ++i) EXPECT_EQ(got[i], 0.0f) << "frame " << i / 2;
    return played;
  };

  // Growing: 3000 frames are there as it starts, 3000 more come while it plays.
  auto writer = media::WavWriter::create(folder / "take.wav", 2, 1000);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->writeInterleaved(want.data(), 3000));
  EXPECT_EQ(playToEnd([&] { writer->writeInterleaved(want.data() + 2 * 3000, 3000); }), 3000u);
  writer->close();

  // Cut short: a file of 10000 frames cut to 5000 while the first two seconds are on the ring.
  fs::remove(folder / "take.wav");
  fs::copy_file(folder / "whole.wav", folder / "take.wav");
  const auto header = fs::file_size(folder / "take.wav") - 10000 * 4;
  EXPECT_EQ(playToEnd([&] { fs::resize_file(folder / "take.wav", header + 5000 * 4); }), 5000u);
}

TEST_F(StreamOutputTest, SamplesThatAreNoNumberPlayAsSilence) {
  SF_INFO info{};
  info.samplerate = 1000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  const fs::path path = folder / "float.wav";
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  const float written[] = {0.5f, std::nanf(""), INFINITY, -INFINITY, -0.25f};
  sf_writef_float(f, written, 5);
  sf_close(f);
  output.setRate(1000);
  auto playback = output.start(path, [] {});
  ASSERT_NE(playback, nullptr);
  read();
  const auto out = mixAll(5, 5, 2, 0.0f);
  for (int side = 0; side < 2; ++side) EXPECT_EQ(out[side], (std::vector<float>{0.5f, 0, 0, 0, -0.25f}));
}

TEST_F(StreamOutputTest, TheFinishComesOnceOnTheMainQueueAfterTheEndAndNotForAStoppedFile) {
  output.setRate(48000);
  const fs::path sound = file("sound.wav", 4800, 48000);  // 0.1 s
  int finished = 0;
  auto playback = output.start(sound, [&] { ++finished; });
  read();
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
  read();
  playback.reset();
  mixAll(9600, 256, 2);
  main.advance(1.0);
  read();
  EXPECT_EQ(stoppedFinished, 0);
  EXPECT_EQ(main.pending(), 0u);
  EXPECT_EQ(reader.pending(), 0u);
}

TEST_F(StreamOutputTest, AFileStartedOverAnotherTakesItsPlaceAndTheFirstOnesEndLeavesItPlaying) {
  output.setRate(48000);
  const fs::path first = file("first.wav", 1000, 48000);
  auto one = output.start(first, [] {});
  read();
  mixAll(100, 100, 2);
  const fs::path second = file("second.wav", 1000, 48000);
  auto two = output.start(second, [] {});
  read();
  one.reset();
  const auto out = mixAll(1, 1, 2, 0.0f);
  EXPECT_FLOAT_EQ(out[0][0], samples(second)[0]) << "the second file plays from its beginning";
  two.reset();
  EXPECT_EQ(mixAll(1, 1, 2, 0.0f)[0][0], 0.0f);
}

// What the output holds while a file plays (its ring, the reader's blocks) is the same for a minute's file and for
// an hour's, with and without conversion.
TEST_F(StreamOutputTest, TheMemoryHeldDoesNotDependOnTheFilesLength) {
  for (const double rate : {1000.0, 1500.0}) {
    output.setRate(rate);
    std::vector<std::uint64_t> peaks;
    for (const int minutes : {1, 60}) {
      const fs::path sound = file("long.wav", minutes * 60 * 1000, 1000);
      k72test::AllocationCounter counter;
      {
        auto playback = output.start(sound, [] {});
        ASSERT_NE(playback, nullptr);
        for (int second = 0; second < 10; ++second) {
          read();
          mixAll(static_cast<std::size_t>(rate), 500, 2);
        }
      }
      read();
      peaks.push_back(counter.peakBytes());
      fs::remove(sound);
    }
    EXPECT_LE(peaks[1], peaks[0] + 1024) << rate << " Hz: a minute holds " << peaks[0] << " bytes, an hour "
                                         << peaks[1];
    EXPECT_GT(peaks[0], 2 * rate * 8) << "the ring of two seconds is counted";
  }
}

TEST_F(StreamOutputTest, MixingAllocatesNothing) {
  for (const double rate : {48000.0, 44100.0}) {
    output.setRate(rate);
    auto playback = output.start(file("sound.wav", 48000, 48000), [] {});
    ASSERT_NE(playback, nullptr);
    read();
    std::vector<float> left(512), right(512);
    float* outs[2] = {left.data(), right.data()};
    k72test::AllocationCounter counter;
    for (int block = 0; block < 200; ++block) output.mix(outs, 2, 512);
    EXPECT_EQ(counter.count(), 0u) << rate;
    fs::remove(folder / "sound.wav");
  }
}

// The output's own reader thread, with a device loop that runs free and so outruns it: what sounds, the silences
// taken out, is the file frame for frame; the finish comes once; a playback may outlive its output.
TEST_F(StreamOutputTest, ItsOwnReaderKeepsAheadOfTheStreamOnAThreadOfItsOwn) {
  const fs::path sound = song("song.wav", 8000 * 30, 8000);
  const std::vector<float> want = samples(sound);
  auto own = std::make_unique<media::StreamOutput>(main);
  own->setRate(8000);
  int finished = 0;
  auto playback = own->start(sound, [&] { ++finished; });
  ASSERT_NE(playback, nullptr);
  std::vector<float> got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (finished == 0 && std::chrono::steady_clock::now() < until) {
    const auto out = mixWith(*own, 64, 64, 2);
    for (std::size_t i = 0; i < 64; ++i) {
      if (out[0][i] == 0.0f) continue;  // the reader was behind
      got.push_back(out[0][i]);
      got.push_back(out[1][i]);
    }
    main.advance(media::StreamOutput::finishCheckSeconds);
  }
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(got, want);

  playback = own->start(sound, [] {});
  own->stop();
  EXPECT_EQ(mixWith(*own, 64, 64, 2)[0], std::vector<float>(64, 0.0f)) << "a stopped output is silent";
  own.reset();
  playback.reset();
}

}  // namespace

// Sound files: 16-bit writing with clipping, reading WAV and AIFF as float, streaming, resampling.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "platform/media/Resampler.h"
#include "platform/media/SoundFile.h"

namespace {

// Counts close() calls on descriptors that were already closed, while a test watches.
std::atomic<bool> watchingCloses{false};
std::atomic<int> closesOfClosedDescriptors{0};

}  // namespace

// Every close() of this test program, libsndfile's included, passes through here.
extern "C" int close(int fd) {
  const long result = ::syscall(SYS_close, fd);
  if (result != 0 && errno == EBADF && watchingCloses.load()) ++closesOfClosedDescriptors;
  return static_cast<int>(result);
}

namespace {

namespace fs = std::filesystem;

class Temp {
 public:
  Temp() {
    std::string pattern = (fs::temp_directory_path() / "k72media-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~Temp() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// Writes a float AIFF with libsndfile directly, as another program would.
void writeFloatAiff(const fs::path& p, const std::vector<float>& inter, int channels, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_writef_float(f, inter.data(), sf_count_t(inter.size() / std::size_t(channels)));
  sf_close(f);
}

TEST(SoundFile, Pcm16ConversionClipsAndRoundTripsThrough32767) {
  struct Case {
    float in;
    std::int16_t out;
  };
  const Case cases[] = {{0.0f, 0},     {1.0f, 32767}, {-1.0f, -32767}, {2.5f, 32767},    {-7.0f, -32767},
                        {0.5f, 16384}, {NAN, 0},      {INFINITY, 0},   {1.0f / 32767, 1}};
  for (const auto& c : cases) EXPECT_EQ(media::toPcm16(c.in), c.out) << c.in;
}

TEST(SoundFile, WritesStereo16BitWavAndReadsItBack) {
  Temp t;
  const auto p = t.path / "audio.wav";
  std::vector<float> left = {0.0f, 0.25f, -0.5f, 1.5f}, right = {1.0f, -1.0f, NAN, 0.125f};
  ASSERT_TRUE(media::writeWav16(p, {left, right}, 48000.0));

  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 48000);
  std::vector<short> pcm(8);
  EXPECT_EQ(sf_readf_short(f, pcm.data(), 4), 4);
  sf_close(f);
  EXPECT_EQ(pcm, (std::vector<short>{0, 32767, 8192, -32767, -16384, 0, 32767, 4096}));

  // A second write to the same name without replace fails and keeps the first file.
  EXPECT_FALSE(media::writeWav16(p, {{0.9f}, {0.9f}}, 48000.0));
  auto s = media::readSound(p);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frames(), 4);
  EXPECT_EQ(s->channels, 2);
  EXPECT_NEAR(s->channel(0)[1], 0.25f, 1e-4);
  EXPECT_TRUE(media::writeWav16(p, {{0.5f}, {0.5f}}, 44100.0, true));
  EXPECT_EQ(media::soundInfo(p)->frames, 1);
  EXPECT_EQ(media::soundInfo(p)->sampleRate, 44100.0);
}

TEST(SoundFile, ReadsAiffAsFloatCappedAtMaxFramesWithMonoMix) {
  Temp t;
  const auto p = t.path / "cab.AIFF";
  std::vector<float> inter;
  for (int i = 0; i < 1000; ++i) {
    inter.push_back(0.5f);
    inter.push_back(float(i) / 1000.0f);
  }
  writeFloatAiff(p, inter, 2, 44100);
  auto s = media::readSound(p, 10);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->sampleRate, 44100.0);
  EXPECT_EQ(s->frames(), 10);
  auto m = s->mono();
  ASSERT_EQ(m.size(), 10u);
  EXPECT_FLOAT_EQ(m[4], (0.5f + 0.004f) / 2.0f);
}

TEST(SoundFile, UnreadableFilesGiveNothing) {
  Temp t;
  std::ofstream(t.path / "junk.wav") << "RIFF but not really";
  EXPECT_FALSE(media::readSound(t.path / "junk.wav"));
  EXPECT_FALSE(media::soundInfo(t.path / "junk.wav"));
  EXPECT_FALSE(media::readSound(t.path / "missing.wav"));
  EXPECT_FALSE(media::readSound(t.path));
}

TEST(SoundFile, StreamingWriterKeepsAReadableFileBetweenWrites) {
  Temp t;
  const auto p = t.path / "session.wav";
  auto w = media::WavWriter::create(p, 2, 48000.0);
  ASSERT_TRUE(w);
  EXPECT_FALSE(media::WavWriter::create(p, 2, 48000.0));  // never replaces
  std::vector<float> l(10000, 0.25f), r(10000, -0.25f);
  const float* chans[2] = {l.data(), r.data()};
  ASSERT_TRUE(w->writePlanar(chans, 10000));
  EXPECT_EQ(media::soundInfo(p)->frames, 10000);  // readable before close
  ASSERT_TRUE(w->writePlanar(chans, 5000));
  EXPECT_TRUE(w->close());
  EXPECT_EQ(w->framesWritten(), 15000);
  auto s = media::readSound(p);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frames(), 15000);
  EXPECT_NEAR(s->channel(1)[14999], -0.25f, 1e-4);
  EXPECT_FALSE(media::WavWriter::create(t.path / "bad.wav", 0, 48000.0));
}

// Run in a child: no file may grow past 0 bytes, so the header write fails inside libsndfile.
// Exits 0 when the writer was refused, no descriptor was closed twice and no file is left.
[[noreturn]] void startWriterWithoutRoom(const fs::path& p) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_FSIZE, &none);
  watchingCloses = true;
  const bool made = media::WavWriter::create(p, 2, 48000.0) != nullptr;
  watchingCloses = false;
  std::exit(!made && closesOfClosedDescriptors == 0 && !fs::exists(p) ? 0 : 1);
}

TEST(SoundFile, WriterThatCannotStartClosesItsFileOnceAndLeavesNothing) {
  Temp t;
  EXPECT_EXIT(startWriterWithoutRoom(t.path / "full.wav"), ::testing::ExitedWithCode(0), "");
}

TEST(Resampler, ConvertsLengthAndKeepsASineAtItsPitch) {
  const int n = 44100;
  std::vector<float> sine(n);
  for (int i = 0; i < n; ++i) sine[std::size_t(i)] = float(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / 44100.0));
  auto out = media::resample(sine, 1, 44100.0, 48000.0);
  ASSERT_TRUE(out);
  EXPECT_NEAR(double(out->size()), 48000.0, 8.0);
  // Away from the edges the output is the same 1 kHz sine at 48 kHz.
  double best = 1.0;  // the converter may shift the phase slightly: take the best-fitting phase
  for (double phase = -0.1; phase < 0.1; phase += 0.0005) {
    double e = 0.0;
    for (int i = 1000; i < 1100; ++i)
      e = std::max(e, std::abs(double((*out)[std::size_t(i)]) -
                               0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / 48000.0 + phase)));
    best = std::min(best, e);
  }
  EXPECT_LT(best, 0.01);
  EXPECT_FALSE(media::resample(sine, 1, 0.0, 48000.0));
  EXPECT_FALSE(media::resample(sine, 1, NAN, 48000.0));
  EXPECT_FALSE(media::resample(sine, 0, 44100.0, 48000.0));
  auto empty = media::resample({}, 1, 44100.0, 48000.0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace

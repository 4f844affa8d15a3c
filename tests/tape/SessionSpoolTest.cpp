// The long recording over a test-filled tape ring: what lands in the file, the hour limit, names
// never reused, and failures that leave the spool idle or stop it with a valid file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>

#include "platform/foundation/Queues.h"
#include "platform/media/SoundFile.h"
#include "src/audiounit/TapeCore.h"
#include "src/tape/SessionSpool.h"
#include "tests/tape/TapeFixture.h"

namespace {

namespace fs = std::filesystem;
using k72::SessionSpool;
using k72::TapeCore;

// The 16-bit value an engine writes for frame f (the right channel carries its negation).
std::int16_t valueOf(std::int64_t f) { return static_cast<std::int16_t>((f * 37) % 60001 - 30000); }

class SessionSpoolTest : public k72test::TapeFixture {
 protected:
  // Gives the ring a buffer of `seconds` at `rate`, as the engine that fills it would.
  static void makeRing(TapeCore& tape, double rate, std::int64_t seconds) {
    tape.sampleRate = rate;
    tape.cap = static_cast<std::int64_t>(rate) * seconds;
    tape.buf = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(tape.cap * 2));
  }
  static void push(TapeCore& tape, std::int64_t frames) {
    for (std::int64_t i = 0; i < frames; ++i, ++tape.total) {
      const auto at = static_cast<std::size_t>(tape.total % tape.cap) * 2;
      tape.buf[at] = valueOf(tape.total);
      tape.buf[at + 1] = static_cast<std::int16_t>(-valueOf(tape.total));
    }
  }
  // Checks that `file` holds exactly the frames first … end-1 of the tape.
  static void expectFrames(const fs::path& file, std::int64_t first, std::int64_t end) {
    auto sound = media::readSound(file);
    ASSERT_TRUE(sound) << file;
    ASSERT_EQ(sound->channels, 2);
    ASSERT_EQ(sound->frames(), end - first);
    for (std::int64_t i = 0; i < sound->frames(); ++i) {
      const auto at = static_cast<std::size_t>(i) * 2;
      ASSERT_NEAR(double(sound->samples[at]) * 32768.0, valueOf(first + i), 1.0) << "frame " << first + i;
      ASSERT_NEAR(double(sound->samples[at + 1]) * 32768.0, -valueOf(first + i), 1.0) << "frame " << first + i;
    }
  }

  fnd::ManualExecutor timers;
  TapeCore tape{240, false};
};

TEST_F(SessionSpoolTest, WhatReachesTheRingLandsInTheFile) {
  makeRing(tape, 1000.0, 240);
  push(tape, 500);  // on the ring before the start: not recorded
  SessionSpool spool(tape, timers);
  int announcements = 0;  // whoever shows the recording hears each start and stop
  fnd::Subscription sub = spool.observeWillChange([&] { ++announcements; });
  const fs::path url = home / "K-72 SESSION 240105-140309.wav";
  EXPECT_EQ(spool.start(url), std::nullopt);
  EXPECT_TRUE(spool.isRecording());
  EXPECT_EQ(announcements, 1);
  EXPECT_EQ(spool.url(), url);

  push(tape, 15000);
  timers.advance(15.0);
  EXPECT_EQ(spool.framesWritten(), 15000 - 100);  // the newest 0.1 s waits for the next drain
  expectFrames(url, 500, tape.total - 100);       // readable between drains
  EXPECT_EQ(announcements, 1);

  push(tape, 3000);
  spool.stop();
  EXPECT_FALSE(spool.isRecording());
  EXPECT_EQ(announcements, 2);
  EXPECT_EQ(spool.url(), url);
  EXPECT_EQ(timers.pending(), 0u);
  expectFrames(url, 500, tape.total - 100);  // the final drain also holds back the newest 0.1 s
  EXPECT_EQ(spool.failure(), std::nullopt);

  spool.stop();  // stopping an idle spool changes nothing
  EXPECT_FALSE(spool.isRecording());
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(SessionSpoolTest, AnEmptyRingGivesAValidFileWithNoFrames) {
  SessionSpool spool(tape, timers);
  const fs::path url = home / "empty.wav";
  EXPECT_EQ(spool.start(url), std::nullopt);
  spool.drain();
  spool.stop();
  EXPECT_FALSE(spool.isRecording());
  const auto info = media::soundInfo(url);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->frames, 0);
  EXPECT_EQ(info->channels, 2);
  EXPECT_EQ(info->sampleRate, 48000.0);
}

TEST_F(SessionSpoolTest, AFileThatCannotBeMadeLeavesTheSpoolIdle) {
  // A relative or empty place is refused even where the working folder could take it: the recording
  // would land away from the takes list.
  fs::create_directories(home / "Takes");
  const fs::path before = fs::current_path();
  fs::current_path(home);
  for (const fs::path& url :
       {home / "missing" / "x.wav", fs::path("Takes") / "x.wav", fs::path("x.wav"), fs::path(), home / ""}) {
    SessionSpool spool(tape, timers);
    EXPECT_EQ(spool.start(url), "COULD NOT START THE RECORDING") << url;
    EXPECT_FALSE(spool.isRecording());
    EXPECT_EQ(spool.url(), std::nullopt);
    EXPECT_EQ(spool.failure(), "COULD NOT START THE RECORDING");
    EXPECT_EQ(timers.pending(), 0u);
  }
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(home / "Takes"));
  EXPECT_FALSE(fs::exists(home / "x.wav"));
}

TEST_F(SessionSpoolTest, ARecordingStopsOnceItHoldsAnHour) {
  makeRing(tape, 100.0, 240);  // a slow ring keeps the hour small
  SessionSpool spool(tape, timers);
  ASSERT_EQ(spool.start(home / "hour.wav"), std::nullopt);
  int drains = 0;
  while (spool.isRecording() && drains < 300) {
    push(tape, 1500);
    timers.advance(15.0);
    ++drains;
  }
  EXPECT_FALSE(spool.isRecording());
  EXPECT_EQ(drains, 241);  // 240 drains hold 3600 s less the 0.1 s held back
  const double seconds = static_cast<double>(spool.framesWritten()) / 100.0;
  EXPECT_GE(seconds, 3600.0);
  EXPECT_LT(seconds, 3615.0);
  EXPECT_EQ(media::soundInfo(home / "hour.wav")->frames, spool.framesWritten());
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(SessionSpoolTest, TwoRecordingsInOneSecondKeepBothFiles) {
  makeRing(tape, 1000.0, 240);
  SessionSpool spool(tape, timers);
  const fs::path url = home / "K-72 SESSION 240105-140309.wav";
  ASSERT_EQ(spool.start(url), std::nullopt);
  push(tape, 2000);
  ASSERT_EQ(spool.start(url), std::nullopt);  // finishes the first file, with its final drain
  EXPECT_EQ(spool.url(), home / "K-72 SESSION 240105-140309 2.wav");
  expectFrames(url, 0, 1900);
  push(tape, 2000);
  spool.stop();
  // The second recording begins at its own start, like any other.
  expectFrames(home / "K-72 SESSION 240105-140309 2.wav", 2000, 3900);
}

TEST_F(SessionSpoolTest, AWriteErrorStopsWithTheFramesSoFar) {
  makeRing(tape, 1000.0, 240);
  SessionSpool spool(tape, timers);
  const fs::path url = home / "full.wav";
  ASSERT_EQ(spool.start(url), std::nullopt);
  push(tape, 5000);
  timers.advance(15.0);
  ASSERT_EQ(spool.framesWritten(), 4900);
  int announcements = 0;
  fnd::Subscription sub = spool.observeWillChange([&] { ++announcements; });

  // The disk fills up: the file may not grow past a few more frames.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = static_cast<rlim_t>(fs::file_size(url) + 400);
  ::setrlimit(RLIMIT_FSIZE, &small);
  push(tape, 5000);
  timers.advance(15.0);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(spool.isRecording());
  EXPECT_EQ(announcements, 1);  // the stop is heard
  EXPECT_EQ(spool.failure(), "COULD NOT WRITE THE RECORDING");
  EXPECT_EQ(timers.pending(), 0u);
  const auto sound = media::readSound(url);
  ASSERT_TRUE(sound);
  EXPECT_GE(sound->frames(), 4900);
  EXPECT_LE(sound->frames(), 4900 + 100);
  EXPECT_EQ(spool.framesWritten(), sound->frames());  // the count is what the file holds
}

}  // namespace

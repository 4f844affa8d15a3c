// The player's tape over the faceplate, headless: the tape engine fed with what the unit played, the tape
// sheet opened on the player's root view, a keep pressed, and the kept take found on disk and in the list.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "hosts/cli/PlayTape.h"
#include "platform/foundation/Queues.h"
#include "platform/media/SoundFile.h"
#include "src/ui/app/AppRootView.h"
#include "src/ui/app/FaceMode.h"
#include "tests/support/Harness.h"
#include "tests/support/RigFixture.h"

namespace k72cli {
namespace {

namespace fs = std::filesystem;
using ui::Query;

constexpr double kRate = 48000;

class PlayTapeTest : public k72test::RigFixture {
 protected:
  void SetUp() override {
    RigFixture::SetUp();
    makeRig(k72test::kEffect, std::nullopt, false);
    tape = std::make_unique<PlayTape>(backend->idleTape(), kRate);
  }
  void TearDown() override {
    harness.reset();
    tape.reset();
    RigFixture::TearDown();
  }

  // `seconds` of a quiet square wave, as the audio thread hands it over, then taken up by the tape.
  void play(double seconds) {
    const auto frames = static_cast<std::int64_t>(seconds * kRate);
    for (std::int64_t i = 0; i < frames; ++i) {
      const auto v = static_cast<std::int16_t>((written++ % 96) < 48 ? 3000 : -3000);
      if (!played.push({v, v})) {
        tape->pump(played, playback);
        ASSERT_TRUE(played.push({v, v}));
      }
    }
    tape->pump(played, playback);
  }

  // One turn of the player's loop: the main queues, the tape, the views; `seconds` of real time pass.
  void turn(double seconds = 0.02) {
    fnd::mainQueue().drain();
    main.runReady();
    tape->pump(played, playback);
    harness->advance(seconds);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }

  // Turns until `done` holds, at most two seconds.
  bool turnUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i) turn();
    return done();
  }

  // The faceplate as the player shows it, with the tape sheet open.
  void openTapeSheet() {
    harness =
        std::make_unique<ui::Harness>(ui::View(k72::AppRootView{controller, face, {}}), ui::Size{1051.95, 735.06});
    harness->tap(Query::id("tape"));
    for (int i = 0; i < 10; ++i) turn(0.05);
    harness->finishAnimations();
    ASSERT_TRUE(harness->exists(Query::text("LAST 10 SEC")));
  }

  std::vector<fs::path> takeFolders() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home / "Documents" / "Takes", ec)) out.push_back(e.path());
    return out;
  }

  std::unique_ptr<PlayTape> tape;
  media::SpscRing<StereoFrame> played{48000};
  media::SpscRing<StereoSample> playback{48000};
  std::int64_t written = 0;
  std::shared_ptr<k72::FaceMode> face = std::make_shared<k72::FaceMode>();
  std::unique_ptr<ui::Harness> harness;
};

TEST_F(PlayTapeTest, LastTenSecondsIsKeptAndListed) {
  play(12);
  openTapeSheet();
  harness->tap(Query::text("LAST 10 SEC"));
  // Sound keeps arriving while the keep waits for the ring to stand still.
  play(0.5);
  ASSERT_TRUE(turnUntil([&] { return harness->exists(Query::text("KEPT 10 SEC · IT IS LISTED BELOW")); }))
      << "the deck's line never told of the keep";

  const auto folders = takeFolders();
  ASSERT_EQ(folders.size(), 1u);
  const auto info = media::soundInfo(folders[0] / "audio.wav");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->frames, 10 * 48000);
  EXPECT_TRUE(fs::is_regular_file(folders[0] / "rig.rig.json"));
  // The kept take is a row of the tape sheet's RECORDINGS list, and the deck is back to live.
  turn();
  EXPECT_TRUE(harness->exists(Query::id(folders[0].string())));
  EXPECT_FALSE(backend->idleTape().reviewing);
  EXPECT_TRUE(harness->exists(Query::text("RECORDING")));
}

TEST_F(PlayTapeTest, APartPickedOnTheStripIsKeptWhileTheDeckStaysInReview) {
  play(20);
  openTapeSheet();
  // Dragging back on the strip seeks: the deck enters review and stays there through later turns.
  const ui::Found strip = harness->find(Query::id("strip"));
  const double x = strip.frame.origin.x, w = strip.frame.size.width, y = strip.frame.center().y;
  harness->drag({x + w * 0.9, y}, {x + w * 0.4, y});
  ASSERT_TRUE(turnUntil([&] { return backend->idleTape().reviewing; }));
  for (int i = 0; i < 10; ++i) turn();
  EXPECT_TRUE(backend->idleTape().reviewing) << "the deck was put back to live";
  harness->tap(Query::text("KEEP THIS PART"));
  turn();
  EXPECT_EQ(takeFolders().size(), 1u);
  EXPECT_TRUE(harness->exists(Query::id(takeFolders().at(0).string())));
}

}  // namespace
}  // namespace k72cli

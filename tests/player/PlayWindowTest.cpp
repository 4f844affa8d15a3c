// The player's window composition on a private X server, driven by synthetic pointer events: a control bound to
// the settings store works in it and is read back by the next start's window.
#include "hosts/cli/Play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "platform/media/AudioOutput.h"
#include "tests/support/Harness.h"
#include "platform/ui/HeadlessBackend.h"
#include "src/audiounit/RigStore.h"
#include "src/ui/app/K72AUViewController.h"
#include "src/ui/main/ContentView.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/HomeFixture.h"

namespace {

namespace fs = std::filesystem;
using ui::Query;

// The player's unit, view controller and window services on private, in-memory state with one main queue; the
// settings store stands in for the user's, kept from one start to the next.
class PlayWindowTest : public k72test::HomeFixture {
 protected:
  fnd::MemoryDefaults group, standard, settings;
  fnd::MemoryLog log;
  k72::RigStore store{&group, standard, std::make_shared<fnd::LocalNotificationCenter>(), log};
  fnd::MainQueue main;
  fnd::ManualExecutor utility, mirror;

  std::shared_ptr<k72::K72AUViewController> makeViewController() {
    const k72::K72AudioUnit::Services unit{fnd::Bundle::main(), [] { return std::optional<fs::path>(); }, &store,
                                           &mirror, 0};
    return k72::K72AUViewController::make(k72::K72AUViewController::Services{
        &main, unit,
        k72::RigController::Services{&main, &utility, &standard, &store, std::make_shared<media::SilentOutput>(),
                                     &log},
        false});
  }

  std::unique_ptr<k72::FaceplateWindow> open(const std::shared_ptr<k72::K72AUViewController>& vc) {
    std::string error;
    std::unique_ptr<k72::FaceplateWindow> window;
    // A fresh server on a busy machine may refuse its first connections for a moment.
    for (int attempt = 0; attempt < 20 && !window; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      window = k72cli::openPlayWindow(vc, k72cli::PlayKind::effect, &error,
                                      k72::FaceplateWindow::Services{&main, &fnd::systemClock(), &settings, {}});
    }
    EXPECT_TRUE(window) << error;
    return window;
  }

  // Idle calls, as the player's loop makes them, until `done` holds (at most three seconds).
  static bool pump(k72::FaceplateWindow& window, const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      window.idle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  // Whether the window's views draw a text that begins with `s` now.
  bool shows(k72::FaceplateWindow& window, const std::string& s) {
    for (const std::string& t : ui::HeadlessBackend(window.runtime(), text).record().texts())
      if (t.rfind(s, 0) == 0) return true;
    return false;
  }

  ui::PangoTextMeasurer text;
};

TEST_F(PlayWindowTest, AFoldTappedInThePlayersWindowIsStoredAndTheNextStartShowsIt) {
  k72test::XvfbServer server(1200, 900);
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  setenv("DISPLAY", server.name().c_str(), 1);

  auto vc = makeViewController();
  {
    auto window = open(vc);
    ASSERT_TRUE(window);
    vc->createAudioUnit({au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")});
    ASSERT_TRUE(pump(*window, [&] { return vc->installed() && shows(*window, "THE BOARD"); }));
    EXPECT_FALSE(shows(*window, "FOLDED"));
    EXPECT_FALSE(shows(*window, "G-6")) << "the effect player shows a guitar dock it cannot play";

    // Where the board's title (its fold control) lies, found on a probe of the same view at the window's size.
    ui::Harness probe(*vc->hostedView(), window->size());
    const ui::Rect board = probe.find(Query::id("board")).frame;
    const ui::Point fold = probe.find(Query::text("THE BOARD · SIGNAL →")).center();
    ASSERT_TRUE(board.contains(fold));

    const ui::HeadlessBackend input(window->runtime(), text);
    input.pointer(1, ui::PointerEvent::Phase::began, fold);
    input.pointer(1, ui::PointerEvent::Phase::ended, fold);
    EXPECT_TRUE(pump(*window, [&] { return settings.getBool(k72::ContentView::boardUpKey) == false; }))
        << "the tap was not stored";
    EXPECT_TRUE(pump(*window, [&] { return shows(*window, "FOLDED"); })) << "the board did not fold";
  }
  // The next start composes a new window over the same store: the board opens folded.
  auto window = open(vc);
  ASSERT_TRUE(window);
  EXPECT_TRUE(pump(*window, [&] { return shows(*window, "THE BOARD"); }));
  EXPECT_TRUE(shows(*window, "FOLDED"));
}

// The instrument player keeps its dock, with the instrument the unit plays.
TEST_F(PlayWindowTest, TheGuitarPlayerShowsItsDock) {
  k72test::XvfbServer server(1200, 900);
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  setenv("DISPLAY", server.name().c_str(), 1);
  auto vc = makeViewController();
  auto window = open(vc);
  ASSERT_TRUE(window);
  vc->createAudioUnit({au::componentType::musicDevice, au::fourCC("k72g"), au::fourCC("Vntr")});
  EXPECT_TRUE(pump(*window, [&] { return vc->installed() && shows(*window, "G-6 \u00B7 GUITAR"); }));
}

// Options that do not apply are refused in one line before any display or device is needed.
TEST(PlayOptions, MidiInputIsForTheInstrumentsOnly) {
  testing::internal::CaptureStderr();
  const int status = k72cli::playCommand({"--midi", "keys"});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_EQ(said,
            "k72 play: MIDI input is for --guitar and --bass: give one of them with --midi (the effect plays "
            "the audio input)\n");
  testing::internal::CaptureStderr();
  EXPECT_NE(k72cli::playCommand({"--midi", ""}), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("MIDI input is for --guitar and --bass"), std::string::npos);
}

}  // namespace

// The player's window composition on a private X server, driven by synthetic pointer events: a control bound to
// the settings store works in it and is read back by the next start's window, and the frame it keeps after a
// sequence of use is the frame a whole painting gives.
#include "hosts/cli/Play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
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
#include "platform/ui/internal/Element.h"
#include "src/audiounit/RigStore.h"
#include "src/rig/PedalKind.h"
#include "src/ui/app/K72AUViewController.h"
#include "src/ui/main/ContentView.h"
#include "tests/platform/ui/XvfbServer.h"
#include "tests/support/HomeFixture.h"

// Xlib last: its macros (Status, None…) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The element showing the text or symbol `name`, or with the id `name`, in the window's views, first in tree order.
ui::Element* findIn(ui::Element& e, const std::string& name) {
  if ((e.text() && *e.text() == name) || (e.identifier() && *e.identifier() == name) ||
      (e.symbol() && *e.symbol() == name))
    return &e;
  for (const auto& c : e.children()) {
    if (ui::Element* found = findIn(*c, name)) return found;
  }
  return nullptr;
}

// The window's pixels as the server holds them.
ui::Image screenshot(Display* display, unsigned long window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  XImage* shot =
      XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
  ui::Image image;
  if (!shot) return image;
  image.width = shot->width;
  image.height = shot->height;
  image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x)
      image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] =
          0xff000000u | std::uint32_t(XGetPixel(shot, x, y) & 0xffffffu);
  }
  XDestroyImage(shot);
  return image;
}

// The pixels of two pictures of one size whose red, green or blue differ by more than `tolerance` levels: how
// many, and the box around them (pixels).
struct Difference {
  std::size_t count = 0;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
std::ostream& operator<<(std::ostream& out, const Difference& d) {
  return out << d.count << " pixels in x " << d.x0 << "…" << d.x1 << ", y " << d.y0 << "…" << d.y1;
}
Difference difference(const ui::Image& a, const ui::Image& b, int tolerance = 2) {
  Difference out;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    bool differs = false;
    for (int shift : {0, 8, 16}) {
      const int level = int((a.pixels[i] >> shift) & 0xff) - int((b.pixels[i] >> shift) & 0xff);
      differs = differs || std::abs(level) > tolerance;
    }
    if (!differs) continue;
    const int x = int(i % std::size_t(a.width)), y = int(i / std::size_t(a.width));
    if (out.count++ == 0) {
      out.x0 = out.x1 = x;
      out.y0 = out.y1 = y;
    }
    out.x0 = std::min(out.x0, x);
    out.x1 = std::max(out.x1, x);
    out.y0 = std::min(out.y0, y);
    out.y1 = std::max(out.y1, y);
  }
  return out;
}

// After sequences of use (folds, a sheet opened and closed, the dock opened, a pedal selected), at scales 1, 1.5
// and 2, the frame the window keeps at rest, painted piece by piece, is the frame a whole painting of the same
// state gives.
TEST_F(PlayWindowTest, AtRestTheKeptFrameIsWhatAWholePaintingShows) {
  struct Case {
    const char* name;
    bool guitar;
    const char* scale;
    // Texts, symbols or ids, each tapped once everything before it came to rest; `otherPedal` taps a pedal on
    // the board other than the one selected, `resize` resizes the window there and back.
    std::vector<std::string> steps;
  };
  const std::string otherPedal = "(another pedal)", resize = "(resize)";
  const Case cases[] = {
      {"head folded and unfolded", false, "1", {"K-72 \u00B7 VIBRATO CHANNEL", "THE HEAD"}},
      {"head folded and unfolded", false, "1.5", {"K-72 \u00B7 VIBRATO CHANNEL", "THE HEAD"}},
      {"tape sheet opened and closed", false, "1.5", {"tape", "xmark"}},
      {"dock, tape sheet, pedal", true, "1", {"G-6 \u00B7 GUITAR", "tape", "xmark", otherPedal}},
      {"dock, tape sheet, pedal", true, "1.5", {"G-6 \u00B7 GUITAR", "tape", "xmark", otherPedal}},
      {"dock, tape sheet, pedal", true, "2", {"G-6 \u00B7 GUITAR", "tape", "xmark", otherPedal}},
      {"resized, head folded", false, "1.5", {resize, "K-72 \u00B7 VIBRATO CHANNEL"}},
  };
  k72test::XvfbServer server(2400, 1700);
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  setenv("DISPLAY", server.name().c_str(), 1);
  Display* probe = XOpenDisplay(server.name().c_str());
  ASSERT_NE(probe, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at scale " + c.scale);
    setenv("K72_SCALE", c.scale, 1);
    auto vc = makeViewController();
    std::string error;
    fnd::MemoryDefaults fresh;  // each sequence starts from the first start's folds
    auto window = k72cli::openPlayWindow(vc, c.guitar ? k72cli::PlayKind::guitar : k72cli::PlayKind::effect, &error,
                                         k72::FaceplateWindow::Services{&main, &fnd::systemClock(), &fresh, {}});
    ASSERT_TRUE(window) << error;
    const au::ComponentDescription guitar{au::componentType::musicDevice, au::fourCC("k72g"), au::fourCC("Vntr")};
    const au::ComponentDescription effect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};
    vc->createAudioUnit(c.guitar ? guitar : effect);
    ASSERT_TRUE(pump(*window, [&] { return vc->installed() && shows(*window, "THE BOARD"); }));
    // Idle calls for a while: animations run out and the window comes to rest.
    auto settle = [&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
      pump(*window, [&] { return std::chrono::steady_clock::now() >= until; });
    };
    // A resize there and back: the window lays the face out and paints it whole.
    auto paintWhole = [&] {
      const ui::Size size = window->size();
      window->resize({size.width + 9, size.height + 7});
      settle();
      window->resize(size);
      settle();
    };
    settle();
    const ui::HeadlessBackend input(window->runtime(), text);
    for (std::string tap : c.steps) {
      if (tap == resize) {
        paintWhole();
        continue;
      }
      if (tap == otherPedal) {
        // The first pedal on the board that is not the one selected, by its model code on its tile.
        for (const k72::PedalConfig& p : vc->controller()->rig.get().chain) {
          if (p.kind != vc->controller()->selectedPedal.get()) {
            tap = std::string(k72::modelCode(p.kind));
            break;
          }
        }
      }
      // On the topmost layer that shows it (a sheet over the main views).
      ui::Element* target = nullptr;
      const std::vector<ui::Element*> layers = window->runtime().layers();
      for (auto layer = layers.rbegin(); layer != layers.rend() && !target; ++layer) target = findIn(**layer, tap);
      ASSERT_NE(target, nullptr) << tap;
      const ui::Point at = target->transformToRoot().apply(ui::Rect({0, 0}, target->frame().size)).center();
      input.pointer(1, ui::PointerEvent::Phase::began, at);
      input.pointer(1, ui::PointerEvent::Phase::ended, at);
      settle();
    }
    XSync(probe, False);
    const ui::Image kept = screenshot(probe, window->windowId());
    settle();
    EXPECT_EQ(difference(kept, screenshot(probe, window->windowId())).count, 0u) << "the window is not at rest";
    // The same views in the same state painted whole, as the window shows it (its pixels have no alpha).
    ui::Image whole = ui::HeadlessBackend(window->runtime(), text).render(window->scale());
    for (std::uint32_t& px : whole.pixels) px |= 0xff000000u;
    ASSERT_EQ(kept.width, whole.width);
    ASSERT_EQ(kept.height, whole.height);
    const Difference differing = difference(kept, whole);
    EXPECT_EQ(differing.count, 0u) << "the kept frame shows otherwise than a whole painting: " << differing;
    if (differing.count) {
      const std::string base = std::string(::testing::TempDir()) + "/kept-" + std::to_string(&c - cases);
      kept.writePng(base + "-kept.png");
      whole.writePng(base + "-whole.png");
      std::cout << "written " << base << "-{kept,whole}.png\n";
    }
    window.reset();
    vc.reset();
  }
  unsetenv("K72_SCALE");
  XCloseDisplay(probe);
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

// The player's window composition on a private X server, driven by synthetic pointer events: a control bound to
// the settings store works in it and is read back by the next start's window; what the window keeps frame by
// frame at rest, after a sequence of use, is what a whole painting or a new window of the same size shows.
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
#include <mutex>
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
#include "platform/ui/internal/Element.h"
#include "src/audiounit/MeterBank.h"
#include "src/controller/RigController.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/HomeFixture.h"

// Xlib last: its macros (Status, None…) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using ui::Query;

// The window's pixels as the X server holds them, and a resize from outside (as a person dragging the window's
// corner makes one), on a connection of the test's own.
class ServerSide {
 public:
  explicit ServerSide(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~ServerSide() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  ServerSide(const ServerSide&) = delete;
  ServerSide& operator=(const ServerSide&) = delete;
  bool connected() const { return dpy_ != nullptr; }

  ui::Image shot(unsigned long window) const {
    ui::Image image;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, window, &a)) return image;
    XImage* x = XGetImage(dpy_, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!x) return image;
    image.width = x->width;
    image.height = x->height;
    image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
      for (int i = 0; i < image.width; ++i)
        image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(i)] =
            0xff000000u | std::uint32_t(XGetPixel(x, i, y) & 0xffffffu);
    }
    XDestroyImage(x);
    return image;
  }
  void resize(unsigned long window, int width, int height) const {
    XResizeWindow(dpy_, window, unsigned(width), unsigned(height));
    XSync(dpy_, False);
  }

 private:
  Display* dpy_;
};

// The pixels of two pictures whose red, green or blue differ by more than `tolerance` levels: how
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
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) {
    // Pictures of different sizes, or a picture missing, differ everywhere.
    out.count = std::max(a.pixels.size(), b.pixels.size()) + 1;
    out.x1 = std::max(a.width, b.width) - 1;
    out.y1 = std::max(a.height, b.height) - 1;
    return out;
  }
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

// The first element in the window's views whose text begins with `text`, or whose accessibility label is `label`.
ui::Element* findElement(ui::Element& e, const std::string& text, const std::string& label) {
  if (const std::string* t = e.text(); t && !text.empty() && t->rfind(text, 0) == 0) return &e;
  if (const ui::AccessibilityInfo* a = e.accessibility(); a && !label.empty() && a->label == label) return &e;
  for (const auto& c : e.children()) {
    if (ui::Element* found = findElement(*c, text, label)) return found;
  }
  return nullptr;
}

// Where an element stands in the window, in points.
ui::Rect windowFrame(const ui::Element& e) { return e.transformToRoot().apply(ui::Rect({0, 0}, e.frame().size)); }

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

  // Idle calls for `seconds`, whatever happens.
  static void run(k72::FaceplateWindow& window, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      window.idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The window painted whole: a resize there and back (an expose would only show the kept frame again).
  static ui::Image wholeShot(k72::FaceplateWindow& window, const ServerSide& server) {
    const ui::Image kept = server.shot(window.windowId());
    server.resize(window.windowId(), kept.width + 24, kept.height);
    run(window, 0.4);
    server.resize(window.windowId(), kept.width, kept.height);
    run(window, 0.6);
    return server.shot(window.windowId());
  }

  // The window's views in their state now painted whole, as the window shows them (its pixels have no alpha).
  ui::Image wholePainting(k72::FaceplateWindow& window) {
    ui::Image whole = ui::HeadlessBackend(window.runtime(), text).render(window.scale());
    for (std::uint32_t& px : whole.pixels) px |= 0xff000000u;
    return whole;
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

// The input meter beside the route in the status strip, lit by a level and brought back to rest at zero, at scale
// 1 and 2: the frame the window keeps shows the level (a meter that ticks is painted again where it changed) and,
// at rest, is the window painted whole within two levels, never a bar left lit after the sound stopped.
TEST_F(PlayWindowTest, TheInputMeterKeptFrameByFrameIsTheWholePaintingAtScaleOneAndTwo) {
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(std::string("scale ") + scale);
    k72test::XvfbServer server(1800, 1300);
    if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.name().c_str(), 1);
    setenv("K72_SCALE", scale, 1);
    ServerSide x(server.name());
    ASSERT_TRUE(x.connected());
    auto vc = makeViewController();
    auto window = open(vc);
    unsetenv("K72_SCALE");
    ASSERT_TRUE(window);
    vc->createAudioUnit({au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")});
    ASSERT_TRUE(pump(*window, [&] { return vc->installed() && shows(*window, "THE BOARD"); }));
    ASSERT_EQ(window->scale(), std::atof(scale));
    k72::MeterBank& meters = vc->controller()->engine->heldMeters();
    auto level = [&](float v) {
      std::lock_guard guard(meters.lock);
      meters.levels = {v, v};
    };
    // The bar, 64 points wide, 8 points before the route's text; its green pixels in a picture of the window.
    run(*window, 0.3);
    ui::Element* route = findElement(*window->runtime().layers().front(), "IN \u00B7 ", "");
    ASSERT_NE(route, nullptr);
    const ui::Rect routeFrame = windowFrame(*route);
    const ui::Rect bar(routeFrame.minX() - 8 - 64, routeFrame.midY() - 4, 64, 8);
    auto lit = [&](const ui::Image& image) {
      int n = 0;
      const double s = window->scale();
      for (int y = int(bar.minY() * s); y < int(bar.maxY() * s); ++y) {
        for (int i = int(bar.minX() * s); i < int(bar.maxX() * s); ++i) {
          const std::uint32_t p = image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(i)];
          const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
          n += g > 90 && g > r + 30 && g > b + 20;
        }
      }
      return n;
    };

    level(0.3f);
    run(*window, 0.6);
    const ui::Image sounding = x.shot(window->windowId());
    EXPECT_GT(lit(sounding), 0) << "the meter kept frame by frame does not show the level";
    EXPECT_EQ(difference(sounding, wholeShot(*window, x)).count, 0u) << "while a level stands";

    level(0.0f);
    run(*window, 0.6);
    const ui::Image rest = x.shot(window->windowId());
    EXPECT_EQ(lit(rest), 0) << "the meter stays lit after the sound stopped";
    const ui::Image whole = wholeShot(*window, x);
    EXPECT_EQ(lit(whole), 0);
    EXPECT_EQ(difference(rest, whole).count, 0u) << "at rest";
  }
}

// The guitar player's dock changed step by step (the CHORDS and PLATE tabs folded and stood up, a chord chip picked
// and cleared): after each change the window lays the faceplate out as a new window of the same size does over the
// same stored settings, fitted again rather than left at its old fit over an empty band, and painted whole it shows
// what the new window shows.
TEST_F(PlayWindowTest, AfterEachChangeInTheDockTheWindowShowsWhatANewWindowShows) {
  k72test::XvfbServer server(1200, 900);
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  setenv("DISPLAY", server.name().c_str(), 1);
  ServerSide x(server.name());
  ASSERT_TRUE(x.connected());
  const au::ComponentDescription guitar{au::componentType::musicDevice, au::fourCC("k72g"), au::fourCC("Vntr")};
  auto vc = makeViewController();
  vc->createAudioUnit(guitar);
  auto settle = [&](k72::FaceplateWindow& w) {
    EXPECT_TRUE(pump(w, [&] { return vc->installed() && shows(w, "G-6 \u00B7 GUITAR"); }));
    vc->controller()->showStrings.set(true);
    run(w, 1.0);
  };
  auto frameOf = [](k72::FaceplateWindow& w, const std::string& id) {
    std::function<ui::Element*(ui::Element&)> byId = [&](ui::Element& e) -> ui::Element* {
      if (const std::string* i = e.identifier(); i && *i == id) return &e;
      for (const auto& c : e.children()) {
        if (ui::Element* found = byId(*c)) return found;
      }
      return nullptr;
    };
    ui::Element* e = byId(*w.runtime().layers().front());
    return e ? windowFrame(*e) : ui::Rect();
  };
  auto window = open(vc);
  ASSERT_TRUE(window);
  settle(*window);
  const ui::HeadlessBackend input(window->runtime(), text);
  for (const char* tap : {"CHORDS", "PLATE", "CHORDS", "Am", "Am", "PLATE"}) {
    SCOPED_TRACE(tap);
    ui::Element* target = findElement(*window->runtime().layers().front(), "", tap);
    ASSERT_NE(target, nullptr);
    const ui::Point at = windowFrame(*target).center();
    input.pointer(1, ui::PointerEvent::Phase::began, at);
    input.pointer(1, ui::PointerEvent::Phase::ended, at);
    run(*window, 1.0);
    // At rest, the frame kept through the tab's animation is what the same state painted whole shows.
    const Difference kept = difference(x.shot(window->windowId()), wholePainting(*window));
    EXPECT_EQ(kept.count, 0u) << "the kept frame: " << kept;
    if (kept.count) {
      x.shot(window->windowId()).writePng(std::string(::testing::TempDir()) + "/dock-kept.png");
      wholePainting(*window).writePng(std::string(::testing::TempDir()) + "/dock-whole.png");
    }
    // A chord held is the dock's own state, which a new window starts without: its layout is compared when cleared.
    if (findElement(*window->runtime().layers().front(), "A MINOR", "")) continue;
    auto fresh = open(vc);
    ASSERT_TRUE(fresh);
    settle(*fresh);
    for (const char* id : {"face.whole", "dock", "footer"}) {
      const ui::Rect now = frameOf(*window, id), anew = frameOf(*fresh, id);
      EXPECT_FALSE(anew.isEmpty()) << id;
      EXPECT_NEAR(now.minY(), anew.minY(), 1e-6) << id;
      EXPECT_NEAR(now.width(), anew.width(), 1e-6) << id;
      EXPECT_NEAR(now.height(), anew.height(), 1e-6) << id;
    }
    const ui::Image anewShot = x.shot(fresh->windowId());
    fresh.reset();
    EXPECT_EQ(difference(wholeShot(*window, x), anewShot).count, 0u);
  }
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
  ServerSide x(server.name());
  ASSERT_TRUE(x.connected());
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
    auto settle = [&] { run(*window, 0.9); };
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
    const ui::Image kept = x.shot(window->windowId());
    settle();
    EXPECT_EQ(difference(kept, x.shot(window->windowId())).count, 0u) << "the window is not at rest";
    const ui::Image whole = wholePainting(*window);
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

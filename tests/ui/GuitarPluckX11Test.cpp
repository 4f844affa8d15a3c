// The fretboard in a real X11 window on a private Xvfb server: a mouse click on a string plucks it in the
// instrument unit's string synthesizer.
#include "src/ui/guitar/DockStrings.h"
#include "src/ui/guitar/FretboardView.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/WindowHost.h"
#include "src/dsp/StringBank.h"
#include "tests/support/XvfbServer.h"
#include "tests/ui/MainScreenFixture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace k72test {
namespace {

// Sends a click through a real X server and follows it to the synthesizer: the server delivers the
// event to the window, the runtime hands it to the fretboard, and the fretboard's commands reach
// the string bank. Nothing runs in the background for the test, so the pump helper has to turn the
// window's event loop and drain the bank's commands in one loop. A second connection, probe, plays
// the part of the mouse.
class GuitarPluckX11Test : public MainScreenFixture {};

TEST_F(GuitarPluckX11Test, AMouseClickOnAStringPlucksIt) {
  XvfbServer server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  Display* probe = XOpenDisplay(server.name().c_str());
  ASSERT_NE(probe, nullptr);

  make(std::nullopt, true, true);
  auto engine = backend;
  ui::PangoTextMeasurer text;
  ui::Runtime runtime(fnd::systemClock(), text);
  runtime.setRoot(
      ui::View(k72::FretboardView{std::nullopt, false, k72::DockStrings::openStrings(false),
                                  std::shared_ptr<k72::BenchLights>(controller, &controller->benchLights),
                                  [engine](std::span<const k72::FretCmd> c) {
                                    k72::DockStrings::send(*engine, c);
                                  },
                                  12}));
  ui::X11Window::Options options;
  options.size = {381, 240};
  options.display = server.name();
  std::string error;
  auto host = ui::WindowHost::open(runtime, options, text, &error);
  ASSERT_NE(host, nullptr) << error;

  k72::StringBank& bank = backend->heldStrings();
  for (auto& v : bank.strings) v.active = false;
  // Returns true as soon as the condition holds and false after the time limit, so a lost event
  // fails the test instead of hanging it.
  auto pump = [&](const std::function<bool()>& done, double seconds = 5) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      host->idle();
      bank.drainCommands();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  // The click must wait for a first layout; before that there is no fretboard to hit.
  ASSERT_TRUE(pump([&] { return !runtime.layers().empty(); }));
  Window child;
  int wx = 0, wy = 0;
  // XTest moves the pointer in root coordinates, so the window's own origin has to be added to
  // each position.
  XTranslateCoordinates(probe, host->window().windowId(), DefaultRootWindow(probe), 0, 0, &wx, &wy, &child);
  // 381 points long: 30-point frets after a 21-point open zone; the bottom lane (string 0), third fret space.
  XTestFakeMotionEvent(probe, 0, wx + 21 + 75, wy + 220, CurrentTime);
  XTestFakeButtonEvent(probe, 1, True, CurrentTime);
  XTestFakeButtonEvent(probe, 1, False, CurrentTime);
  XSync(probe, False);
  EXPECT_TRUE(pump([&] { return bank.strings[0].active; }));
  // The click is 75 points past the open zone, or 2.5 frets of 30, which is the third space: 40 +
  // 3 = 43.
  EXPECT_FLOAT_EQ(bank.strings[0].baseMidi, 43);
  for (int s = 1; s < 6; ++s) EXPECT_FALSE(bank.strings[std::size_t(s)].active) << s;
  // The window goes before probe is closed, and both before the server, which as the first local
  // is destroyed last.
  host.reset();
  XCloseDisplay(probe);
}

}  // namespace
}  // namespace k72test

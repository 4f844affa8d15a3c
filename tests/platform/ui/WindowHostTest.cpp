// The window host on a private Xvfb server: views drawn into an X11 window, a synthetic click reaching a
// button, the redraw that follows the change it made, and no frames while the window cannot be seen.
#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Timeline.h"
#include "platform/ui/WindowHost.h"

#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace ui {
namespace {

// Runs views in a real window while a second X connection, the probe, plays the user: it injects a
// click, reads pixels back, and hides or covers the window. Each test gives a runtime its root
// view, opens a host on it and then calls the host's idle in a loop, which is how input is taken
// in and frames come out. Since the two connections are served independently, results are polled
// for with a time limit and not checked at once. One test follows a click through button state to
// a new colour, the other counts frames while the window is hidden and shown.
struct Toggle {
  View body(Scope& s) const {
    auto on = s.state<bool>("on", false);
    return Button([on] { on.set(!*on); }, Fill(*on ? Color::rgb(0, 0, 1) : Color::rgb(1, 0, 0)));
  }
};

TEST(WindowHost, DrawsTheViewsAndAClickChangesThem) {
  // Declared first so that it is destroyed last, after the host that is connected to it.
  k72test::XvfbServer server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  Display* probe = XOpenDisplay(server.name().c_str());
  ASSERT_NE(probe, nullptr);
  auto pixel = [&](Window w) {
    XSync(probe, False);
    XImage* img = XGetImage(probe, w, 60, 40, 1, 1, AllPlanes, ZPixmap);
    // No 24-bit colour equals this value, so a failed read counts as not matching and the caller's
    // loop tries again.
    if (!img) return ~0ul;
    unsigned long p = XGetPixel(img, 0, 0) & 0xffffff;
    XDestroyImage(img);
    return p;
  };

  PangoTextMeasurer text;
  Runtime runtime(fnd::systemClock(), text);
  runtime.setRoot(Toggle{});
  X11Window::Options options;
  options.size = {120, 80};
  options.display = server.name();
  std::string error;
  auto host = WindowHost::open(runtime, options, text, &error);
  ASSERT_NE(host, nullptr) << error;
  // Alternates idle calls with pixel reads until the colour shows, and gives up with false after
  // five seconds.
  auto pump = [&](unsigned long colour) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      host->idle();
      if (pixel(host->window().windowId()) == colour) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  EXPECT_TRUE(pump(0xff0000ul));
  // A button event happens wherever the pointer is, so the motion must come first. (60, 40) is the
  // middle of the 120 by 80 window and also the pixel being read.
  XTestFakeMotionEvent(probe, 0, 60, 40, CurrentTime);
  XTestFakeButtonEvent(probe, 1, True, CurrentTime);
  XTestFakeButtonEvent(probe, 1, False, CurrentTime);
  XSync(probe, False);
  EXPECT_TRUE(pump(0x0000fful));
  // Once the blue frame is up, no further drawing may be pending.
  EXPECT_FALSE(runtime.needsDisplay());
  XCloseDisplay(probe);
}

// A face that ticks at 60 Hz, as the faceplate's timelines do.
struct Ticking {
  View body(Scope& s) const {
    return TimelineView(TimelineSchedule::periodic(s.now(), 1.0 / 60), [](const TimelineContext& c) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(c.date.time_since_epoch());
      // The grey level follows the milliseconds within the second: 250 gives 0.25. Ticks about 16
      // ms apart therefore differ in colour, so each has something new to draw.
      return View(Fill(Color::gray(double(ms.count() % 1000) / 1000)));
    });
  }
};

TEST(WindowHost, AWindowThatCannotBeSeenRendersNoFramesAndResumesWhenShown) {
  k72test::XvfbServer server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  Display* probe = XOpenDisplay(server.name().c_str());
  ASSERT_NE(probe, nullptr);

  PangoTextMeasurer text;
  Runtime runtime(fnd::systemClock(), text);
  runtime.setRoot(Ticking{});
  X11Window::Options options;
  options.size = {120, 80};
  options.display = server.name();
  std::string error;
  auto host = WindowHost::open(runtime, options, text, &error);
  ASSERT_NE(host, nullptr) << error;
  const Window window = host->window().windowId();
  // Runs the host as the player's loop does for `seconds`; the frames rendered meanwhile.
  auto frames = [&](double seconds) {
    // The host's counter keeps running, so the result is a difference and the function can be used
    // repeatedly.
    const std::uint64_t before = host->renderedFrames();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      host->idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return host->renderedFrames() - before;
  };
  // With want true this waits for the phase to be reached, with want false for it to be left. The
  // final check makes a timeout return false.
  auto settle = [&](ScenePhase phase, bool want) {
    XSync(probe, False);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until && (host->window().scenePhase() == phase) != want) host->idle();
    return (host->window().scenePhase() == phase) == want;
  };
  ASSERT_TRUE(settle(ScenePhase::background, false));
  // About 18 ticks fall into 0.3 seconds, so asking for more than 5 leaves room for a slow
  // machine.
  EXPECT_GT(frames(0.3), 5u);

  // A window covering it whole.
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  // At 400 by 300 from the screen's corner it hides the whole 120 by 80 window. It stays unmapped
  // until the second case raises it.
  const Window cover = XCreateWindow(probe, DefaultRootWindow(probe), 0, 0, 400, 300, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect, &attrs);
  struct Case {
    const char* name;
    std::function<void()> hide, show;
  };
  const Case cases[] = {
      {"unmapped", [&] { XUnmapWindow(probe, window); }, [&] { XMapWindow(probe, window); }},
      {"covered", [&] { XMapRaised(probe, cover); }, [&] { XUnmapWindow(probe, cover); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.hide();
    // The phase must have changed before counting starts, or frames drawn before the host noticed
    // would be included.
    ASSERT_TRUE(settle(ScenePhase::background, true));
    EXPECT_EQ(frames(0.3), 0u);
    // The timeline must not ask for a wake-up either, or the loop would keep waking for frames
    // that nobody sees.
    EXPECT_FALSE(host->nextWakeTime().has_value());
    k.show();
    // Each case ends with the window visible again, which the next one relies on.
    ASSERT_TRUE(settle(ScenePhase::background, false));
    EXPECT_GT(frames(0.1), 0u);
  }
  XDestroyWindow(probe, cover);
  XCloseDisplay(probe);
}

}  // namespace
}  // namespace ui

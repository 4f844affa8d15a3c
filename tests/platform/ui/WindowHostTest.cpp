// The window host on a private Xvfb server: views drawn into an X11 window, a synthetic click reaching a
// button, the redraw that follows the change it made, and a hidden window that draws nothing.
#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Timeline.h"
#include "platform/ui/WindowHost.h"

#include "tests/platform/ui/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace ui {
namespace {

struct Toggle {
  View body(Scope& s) const {
    auto on = s.state<bool>("on", false);
    return Button([on] { on.set(!*on); }, Fill(*on ? Color::rgb(0, 0, 1) : Color::rgb(1, 0, 0)));
  }
};

TEST(WindowHost, DrawsTheViewsAndAClickChangesThem) {
  k72test::XvfbServer server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  Display* probe = XOpenDisplay(server.name().c_str());
  ASSERT_NE(probe, nullptr);
  auto pixel = [&](Window w) {
    XSync(probe, False);
    XImage* img = XGetImage(probe, w, 60, 40, 1, 1, AllPlanes, ZPixmap);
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
  XTestFakeMotionEvent(probe, 0, 60, 40, CurrentTime);
  XTestFakeButtonEvent(probe, 1, True, CurrentTime);
  XTestFakeButtonEvent(probe, 1, False, CurrentTime);
  XSync(probe, False);
  EXPECT_TRUE(pump(0x0000fful));
  EXPECT_FALSE(runtime.needsDisplay());
  XCloseDisplay(probe);
}

TEST(WindowHost, AnUnmappedWindowDrawsNoFramesAndResumesWhenMapped) {
  k72test::XvfbServer server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  Display* probe = XOpenDisplay(server.name().c_str());
  ASSERT_NE(probe, nullptr);

  PangoTextMeasurer text;
  Runtime runtime(fnd::systemClock(), text);
  auto frames = std::make_shared<int>(0);
  runtime.setRoot(TimelineView(TimelineSchedule::animation(1.0 / 60), [frames](const TimelineContext&) {
    ++*frames;
    return View(Color::rgb(0, 0, 1));
  }));
  X11Window::Options options;
  options.size = {120, 80};
  options.display = server.name();
  std::string error;
  auto host = WindowHost::open(runtime, options, text, &error);
  ASSERT_NE(host, nullptr) << error;
  auto pumpFor = [&](double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      host->idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  auto pumpUntil = [&](auto done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until && !done()) {
      host->idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  Window id = host->window().windowId();
  ASSERT_TRUE(pumpUntil([&] { return host->window().scenePhase() != ScenePhase::background; }));
  int before = *frames;
  pumpFor(0.3);
  EXPECT_GT(*frames, before + 5);  // shown: the timeline ticks

  XUnmapWindow(probe, id);
  XSync(probe, False);
  ASSERT_TRUE(pumpUntil([&] { return host->window().scenePhase() == ScenePhase::background; }));
  pumpFor(0.02);  // the update that tells the views they went to the background
  int hidden = *frames;
  EXPECT_FALSE(host->nextWakeTime());
  pumpFor(0.3);
  EXPECT_EQ(*frames, hidden);

  XMapWindow(probe, id);
  XSync(probe, False);
  EXPECT_TRUE(pumpUntil([&] { return *frames > hidden + 5; }));
  XCloseDisplay(probe);
}

}  // namespace
}  // namespace ui

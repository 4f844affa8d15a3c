// The display's scale factor and a window's scene phase: the choice as a table, and a real window on a
// private Xvfb server whose mapping and focus another client changes, read by the views as their scene phase.
#include "platform/ui/Display.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/WindowHost.h"
#include "platform/ui/X11Window.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace ui {
namespace {

// Checks how a display scale and a window's scene phase are chosen, first as plain tables and then
// against a real X server. The server tests share a fixture that starts Xvfb and keeps a second
// connection, the probe, which plays the other client: it sets resources, gives focus and unmaps
// windows. Those requests come back to the window as events, so the tests keep calling idle()
// until the expected phase shows up. The last test carries the phase one step further, through
// WindowHost and the runtime into a view's environment.
TEST(Display, TheScaleComesFromTheFirstSourceThatGivesAUsableOne) {
  struct Case {
    const char* name;
    ScaleSources sources;
    double scale;
  };
  // Sources are tried in the order override, setting, Xft.dpi, physical size, and one that gives
  // no usable number passes the choice on; with none left the scale is 1. A dpi counts against 96,
  // so 144 gives 1.5. Read as pixels over millimetres, 2560 over 600 is about 108 dpi, or 1.13,
  // whose nearest quarter is 1.25.
  const Case cases[] = {
      {"nothing", {}, 1},
      {"override", {"2", 1.5, "Xft.dpi:\t144\n", 3840, 508}, 2},
      {"override with spaces", {" 1.25 ", std::nullopt, {}, 0, 0}, 1.25},
      {"override not a number", {"big", 1.5, {}, 0, 0}, 1.5},
      {"override out of range", {"9", std::nullopt, "Xft.dpi: 192", 0, 0}, 2},
      {"empty override", {"", std::nullopt, {}, 0, 0}, 1},
      {"setting", {std::nullopt, 1.5, "Xft.dpi:\t192\n", 0, 0}, 1.5},
      {"setting not finite", {std::nullopt, 1.0 / 0.0, "Xft.dpi:\t192\n", 0, 0}, 2},
      {"Xft.dpi among other resources", {std::nullopt, std::nullopt, "Xcursor.size:\t24\nXft.dpi:\t144\n", 0, 0}, 1.5},
      {"Xft.dpi not a number", {std::nullopt, std::nullopt, "Xft.dpi:\thigh\n", 3840, 508}, 2},
      {"a look-alike resource", {std::nullopt, std::nullopt, "Xft.dpiX:\t192\n", 0, 0}, 1},
      {"physical size, rounded to a quarter", {std::nullopt, std::nullopt, {}, 2560, 600}, 1.25},
      {"physical size too small to trust", {std::nullopt, std::nullopt, {}, 640, 1000}, 1},
      {"no physical size", {std::nullopt, std::nullopt, {}, 1920, 0}, 1},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(scaleFactor(c.sources), c.scale) << c.name;
}

TEST(Display, AWindowIsActiveWhenShownWithFocusOrEmbeddedAndInTheBackgroundWhenHidden) {
  struct Case {
    bool mapped, obscured, focused, embedded;
    ScenePhase phase;
  };
  // Being unmapped or obscured outweighs both focus and embedding. For a window in view, embedding
  // does the work of focus, as an embedded window may not hold the focus itself.
  const Case cases[] = {
      {true, false, true, false, ScenePhase::active},    {true, false, false, false, ScenePhase::inactive},
      {true, false, false, true, ScenePhase::active},    {false, false, true, false, ScenePhase::background},
      {true, true, true, false, ScenePhase::background}, {false, false, false, true, ScenePhase::background},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowScenePhase(c.mapped, c.obscured, c.focused, c.embedded), c.phase)
        << c.mapped << c.obscured << c.focused << c.embedded;
  }
}

// Gives each test an X server of its own, so focus and root window properties set by one test do
// not reach another. Windows are locals of the test bodies and close before TearDown.
class DisplayServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<k72test::XvfbServer>();
    // Skipping here also skips the test body, but TearDown still runs, with probe_ left null.
    if (server_->name().empty()) GTEST_SKIP() << "Xvfb is not available";
    probe_ = XOpenDisplay(server_->name().c_str());
    ASSERT_NE(probe_, nullptr);
  }
  void TearDown() override {
    // Closed while the server still runs; server_ goes later, with the fixture's members.
    if (probe_) XCloseDisplay(probe_);
  }
  // Gives the window turns until done() holds, for at most five seconds of real time, since events
  // come from another process at a moment the test cannot fix. Returns false on timeout, so
  // callers assert the result.
  template <class F>
  bool pump(X11Window& w, F done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      w.idle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  std::unique_ptr<X11Window> open() {
    X11Window::Options o;
    o.size = {100, 80};
    o.display = server_->name();
    return X11Window::open(
        o, text_, [](Painter&, Size) {}, [](const X11Window::PointerEvent&) {});
  }

  PangoTextMeasurer text_;
  std::unique_ptr<k72test::XvfbServer> server_;
  Display* probe_ = nullptr;
};

TEST_F(DisplayServerTest, TheScaleFollowsTheServersXftDpiUnlessOverridden) {
  // 192 / 96 gives the scale of 2 expected below.
  const char dpi[] = "Xft.dpi:\t192\n";
  // The 8 is the bits per element, so the length counts bytes; the - 1 leaves out the terminating
  // zero.
  XChangeProperty(probe_, DefaultRootWindow(probe_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(dpi), int(sizeof dpi - 1));
  // Xlib buffers requests. Without this round trip the next connection could open before the
  // property is set.
  XSync(probe_, False);
  Display* fresh = XOpenDisplay(server_->name().c_str());  // resources are read when a connection opens
  ASSERT_NE(fresh, nullptr);
  ::unsetenv("K72_SCALE");
  // The three expectations climb the order of precedence: the server's dpi, the setting passed as
  // argument, then the environment variable. The variable belongs to the whole process, so it is
  // removed before and after; left set, it would decide the automatic window's scale below.
  EXPECT_DOUBLE_EQ(displayScale(fresh), 2);
  EXPECT_DOUBLE_EQ(displayScale(fresh, 1.5), 1.5);
  ::setenv("K72_SCALE", "1.75", 1);
  EXPECT_DOUBLE_EQ(displayScale(fresh, 1.5), 1.75);
  ::unsetenv("K72_SCALE");
  XCloseDisplay(fresh);
  EXPECT_DOUBLE_EQ(displayScale(nullptr), 1);

  // A window asked for the display's scale takes it; one given a scale keeps it.
  X11Window::Options o;
  o.size = {100, 80};
  o.display = server_->name();
  // Zero asks for the display's own scale.
  o.scale = 0;
  auto automatic = X11Window::open(
      o, text_, [](Painter&, Size) {}, [](const X11Window::PointerEvent&) {});
  ASSERT_NE(automatic, nullptr);
  EXPECT_DOUBLE_EQ(automatic->scale(), 2);
  o.scale = 1.5;
  auto given = X11Window::open(
      o, text_, [](Painter&, Size) {}, [](const X11Window::PointerEvent&) {});
  ASSERT_NE(given, nullptr);
  EXPECT_DOUBLE_EQ(given->scale(), 1.5);
}

TEST_F(DisplayServerTest, MappingAndFocusDriveTheScenePhase) {
  auto w = open();
  ASSERT_NE(w, nullptr);
  std::vector<ScenePhase> phases;
  // Registered before the first pump, so the change to inactive is recorded too.
  w->onScenePhase([&](ScenePhase p) { phases.push_back(p); });
  // Shown without a window manager to give it the focus: inactive.
  ASSERT_TRUE(pump(*w, [&] { return w->scenePhase() == ScenePhase::inactive; }));
  // X refuses the focus to a window that is not viewable, so the wait for inactive, which means
  // mapped, has to come first.
  XSetInputFocus(probe_, w->windowId(), RevertToParent, CurrentTime);
  XSync(probe_, False);
  ASSERT_TRUE(pump(*w, [&] { return w->scenePhase() == ScenePhase::active; }));
  XUnmapWindow(probe_, w->windowId());
  XSync(probe_, False);
  ASSERT_TRUE(pump(*w, [&] { return w->scenePhase() == ScenePhase::background; }));
  // Unmapping also costs the window its focus, yet no second inactive may appear between active
  // and background.
  EXPECT_EQ(phases, (std::vector<ScenePhase>{ScenePhase::inactive, ScenePhase::active, ScenePhase::background}));
}

// A view that reads the scene phase and records each change it hears.
struct PhaseWatcher {
  std::shared_ptr<std::vector<ScenePhase>> heard;
  // Reading the phase from the environment is what ties the body to it. onChange hears changes, so
  // the phase the view starts with is not recorded.
  View body(Scope& scope) const {
    ScenePhase phase = scope.env<ScenePhaseKey>();
    auto h = heard;
    return Fill(Color::black()).onChange<ScenePhase>(phase, [h](const ScenePhase& p) { h->push_back(p); });
  }
};

TEST_F(DisplayServerTest, TheViewsHearTheWindowsScenePhaseChange) {
  fnd::ManualClock clock;
  Runtime runtime(clock, text_);
  auto heard = std::make_shared<std::vector<ScenePhase>>();
  runtime.setRoot(PhaseWatcher{heard});
  runtime.update();  // the views first see the runtime's starting phase
  X11Window::Options o;
  o.size = {100, 80};
  o.display = server_->name();
  auto host = WindowHost::open(runtime, o, text_);
  ASSERT_NE(host, nullptr);
  // Two steps per round: the host takes in the window's events, then the runtime's update lets the
  // views hear of them. 2500 rounds of 2 ms allow about five seconds, and the final done() counts
  // what the last round brought.
  auto pumpHost = [&](auto done) {
    for (int i = 0; i < 2500 && !done(); ++i) {
      host->idle();
      runtime.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  // The list starts empty, so back() needs the guard here; it does not shrink later, and the next
  // waits go without.
  ASSERT_TRUE(pumpHost([&] { return !heard->empty() && heard->back() == ScenePhase::inactive; }));
  XSetInputFocus(probe_, host->window().windowId(), RevertToParent, CurrentTime);
  XSync(probe_, False);
  ASSERT_TRUE(pumpHost([&] { return heard->back() == ScenePhase::active; }));
  XUnmapWindow(probe_, host->window().windowId());
  XSync(probe_, False);
  ASSERT_TRUE(pumpHost([&] { return heard->back() == ScenePhase::background; }));
  EXPECT_EQ(*heard, (std::vector<ScenePhase>{ScenePhase::inactive, ScenePhase::active, ScenePhase::background}));
}

}  // namespace
}  // namespace ui

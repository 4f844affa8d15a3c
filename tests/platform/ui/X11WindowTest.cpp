// Smoke tests of the X11 window back end on a private Xvfb server: drawing, a synthetic click, embedding,
// closing, and surviving a vanished parent.
#include "platform/ui/X11Window.h"

#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace {

using ui::X11Window;
using Phase = X11Window::PointerEvent::Phase;

class X11WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<k72test::XvfbServer>();
    if (server_->name().empty()) GTEST_SKIP() << "Xvfb is not available";
    probe_ = XOpenDisplay(server_->name().c_str());
    ASSERT_NE(probe_, nullptr);
  }
  void TearDown() override {
    if (probe_) XCloseDisplay(probe_);
  }

  X11Window::Options options(unsigned long parent = 0) {
    X11Window::Options o;
    o.size = {200, 120};
    o.parent = parent;
    o.display = server_->name();
    return o;
  }

  // Runs idle calls until `done` holds or five seconds pass.
  template <class F>
  bool pump(X11Window& w, F done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      bool open = w.idle();
      if (done()) return true;
      if (!open) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // The colour of one window pixel as 0xRRGGBB.
  unsigned long pixelAt(Window win, int x, int y) {
    XSync(probe_, False);
    XImage* img = XGetImage(probe_, win, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return ~0ul;
    unsigned long p = XGetPixel(img, 0, 0) & 0xffffff;
    XDestroyImage(img);
    return p;
  }

  // Whether a window pixel shows `want` within two seconds: the window's own connection only flushes its
  // requests, so the server may answer a probe first.
  bool landed(Window win, int x, int y, unsigned long want) {
    for (int i = 0; i < 200 && pixelAt(win, x, y) != want; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pixelAt(win, x, y) == want;
  }

  ui::PangoTextMeasurer text_;
  std::unique_ptr<k72test::XvfbServer> server_;
  Display* probe_ = nullptr;
};

void fillRed(ui::Painter& p, ui::Size size) {
  p.fill(ui::Path::rect({0, 0, size.width, size.height}), ui::Color::rgb(1, 0, 0));
}

TEST_F(X11WindowTest, DrawsAFrameAndReceivesAClick) {
  int frames = 0;
  ui::Size drawnSize;
  std::vector<X11Window::PointerEvent> events;
  std::string error;
  auto w = X11Window::open(
      options(), text_,
      [&](ui::Painter& p, ui::Size s) {
        ++frames;
        drawnSize = s;
        fillRed(p, s);
      },
      [&](const X11Window::PointerEvent& e) { events.push_back(e); }, &error);
  ASSERT_NE(w, nullptr) << error;
  EXPECT_TRUE(pump(*w, [&] { return pixelAt(w->windowId(), 100, 60) == 0xff0000ul; }));
  EXPECT_GT(frames, 0);
  EXPECT_EQ(drawnSize, (ui::Size{200, 120}));

  // Without a window manager the window sits at the screen's top-left corner.
  XTestFakeMotionEvent(probe_, 0, 50, 40, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
  XTestFakeMotionEvent(probe_, 0, 60, 45, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
  XSync(probe_, False);
  ASSERT_TRUE(pump(*w, [&] { return !events.empty() && events.back().phase == Phase::ended; }));
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().phase, Phase::began);
  EXPECT_EQ(events.front().id, 0u);
  EXPECT_EQ(events.front().location, (ui::Point{50, 40}));
  EXPECT_EQ(events.back().location, (ui::Point{60, 45}));
  EXPECT_GE(events.back().timestamp, events.front().timestamp);
  EXPECT_EQ(w->lastError(), 0);
}

// Once the window holds a frame, a draw of some changed rectangles sends only those: the rest of the window
// keeps the frame before, until an exposure or a resize asks for the whole frame again.
TEST_F(X11WindowTest, ADrawOfChangedRectanglesSendsOnlyThose) {
  X11Window::Options o = options();
  o.scale = 2;
  ui::Color colour = ui::Color::rgb(1, 0, 0);
  auto w = X11Window::open(
      o, text_,
      [&](ui::Painter& p, ui::Size s) {
        p.fill(ui::Path::rect({0, 0, s.width, s.height}), colour);
      },
      [](const X11Window::PointerEvent&) {});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(pump(*w, [&] { return pixelAt(w->windowId(), 100, 60) == 0xff0000ul; }));
  colour = ui::Color::rgb(0, 0, 1);
  w->draw({ui::Rect(10, 10, 20, 10)});  // points: pixels 20…59 across, 20…39 down
  EXPECT_TRUE(landed(w->windowId(), 20, 20, 0x0000fful));
  EXPECT_EQ(pixelAt(w->windowId(), 59, 39), 0x0000fful);
  EXPECT_EQ(pixelAt(w->windowId(), 60, 39), 0xff0000ul);
  EXPECT_EQ(pixelAt(w->windowId(), 100, 60), 0xff0000ul);
  // A rectangle off the pixel grid is sent in whole pixels, none of them half old and half new.
  colour = ui::Color::rgb(0, 1, 0);
  w->draw({ui::Rect(40.3, 30.3, 5, 5)});  // pixels 80.6…90.6 across and 60.6…70.6 down: 80…90 and 60…70 sent
  EXPECT_TRUE(landed(w->windowId(), 85, 65, 0x00ff00ul));
  EXPECT_EQ(pixelAt(w->windowId(), 80, 60), 0x00ff00ul);
  EXPECT_EQ(pixelAt(w->windowId(), 90, 70), 0x00ff00ul);
  EXPECT_EQ(pixelAt(w->windowId(), 91, 70), 0xff0000ul);
  w->resize({220, 120});  // a new size: the whole frame
  w->draw({ui::Rect(10, 10, 20, 10)});
  EXPECT_TRUE(landed(w->windowId(), 100, 60, 0x00ff00ul));
}

// A frame painted off-screen is shown as it is: whole at first, then only the rectangles that changed; a
// frame of another size than the window is drawn through the callback instead.
TEST_F(X11WindowTest, APresentedFrameShowsOnlyItsChangedRectangles) {
  X11Window::Options o = options();
  o.scale = 2;
  int callbacks = 0;
  auto w = X11Window::open(
      o, text_,
      [&](ui::Painter& p, ui::Size s) {
        ++callbacks;
        p.fill(ui::Path::rect({0, 0, s.width, s.height}), ui::Color::rgb(0, 1, 0));
      },
      [](const X11Window::PointerEvent&) {});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(pump(*w, [&] { return pixelAt(w->windowId(), 100, 60) == 0x00ff00ul; }));
  const int before = callbacks;
  ui::Image frame{400, 240, std::vector<std::uint32_t>(400 * 240, 0xffff0000u)};
  w->present(frame, {ui::Rect(10, 10, 20, 10)});  // points: pixels 20…59 across, 20…39 down
  EXPECT_TRUE(landed(w->windowId(), 20, 20, 0xff0000ul));
  EXPECT_EQ(pixelAt(w->windowId(), 59, 39), 0xff0000ul);
  EXPECT_EQ(pixelAt(w->windowId(), 60, 39), 0x00ff00ul);
  EXPECT_EQ(pixelAt(w->windowId(), 100, 60), 0x00ff00ul);
  EXPECT_EQ(callbacks, before) << "the frame is shown without the callback";

  w->present(frame, {ui::Rect(0, 0, 200, 120)});
  EXPECT_TRUE(landed(w->windowId(), 110, 70, 0xff0000ul));
  ui::Image small{10, 10, std::vector<std::uint32_t>(100, 0xff0000ffu)};
  w->present(small, {ui::Rect(50, 30, 10, 10)});
  EXPECT_TRUE(landed(w->windowId(), 110, 70, 0x00ff00ul));
  EXPECT_EQ(callbacks, before + 1);
  EXPECT_EQ(pixelAt(w->windowId(), 20, 20), 0xff0000ul);
}

TEST_F(X11WindowTest, ScalesPointsToPixels) {
  X11Window::Options o = options();
  o.scale = 2;
  std::vector<X11Window::PointerEvent> events;
  ui::Size drawn;
  auto w = X11Window::open(
      o, text_,
      [&](ui::Painter& p, ui::Size s) {
        drawn = s;
        p.fill(ui::Path::rect({0, 0, 10, 10}), ui::Color::rgb(0, 0, 1));
      },
      [&](const X11Window::PointerEvent& e) { events.push_back(e); });
  ASSERT_NE(w, nullptr);
  // 10 points are 20 pixels.
  EXPECT_TRUE(pump(*w, [&] { return pixelAt(w->windowId(), 19, 19) == 0x0000fful; }));
  EXPECT_EQ(drawn, (ui::Size{200, 120}));
  EXPECT_EQ(pixelAt(w->windowId(), 21, 21), 0x000000ul);

  XTestFakeMotionEvent(probe_, 0, 100, 60, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
  XSync(probe_, False);
  ASSERT_TRUE(pump(*w, [&] { return !events.empty(); }));
  EXPECT_EQ(events[0].location, (ui::Point{50, 30}));
  XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
  XSync(probe_, False);
}

TEST_F(X11WindowTest, EmbedsInAParentAndFollowsResizes) {
  Window host = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 400, 300, 0, 0, 0);
  XMapWindow(probe_, host);
  XSync(probe_, False);
  int frames = 0;
  ui::Size drawn;
  auto w = X11Window::open(
      options(host), text_,
      [&](ui::Painter& p, ui::Size s) {
        ++frames;
        drawn = s;
        fillRed(p, s);
      },
      nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(pump(*w, [&] { return pixelAt(w->windowId(), 10, 10) == 0xff0000ul; }));
  EXPECT_GT(frames, 0);
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(probe_, w->windowId(), &root, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parent, host);

  w->resize({300, 200});
  XWindowAttributes attrs{};
  EXPECT_TRUE(pump(*w, [&] {
    XGetWindowAttributes(probe_, w->windowId(), &attrs);
    return drawn == ui::Size{300, 200} && attrs.width == 300 && attrs.height == 200;
  }));

  // The host tears its window down first: ours goes with it, and the next idle call reports it closed
  // instead of the process dying on an X error.
  XDestroyWindow(probe_, host);
  XSync(probe_, False);
  EXPECT_TRUE(pump(*w, [&] { return !w->isOpen(); }));
  w->draw();
  w->resize({100, 100});
  EXPECT_FALSE(w->idle());
}

TEST_F(X11WindowTest, AMissingParentFailsToOpen) {
  Window gone = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(probe_, gone);
  XSync(probe_, False);
  std::string error;
  auto w = X11Window::open(options(gone), text_, nullptr, nullptr, &error);
  EXPECT_EQ(w, nullptr);
  EXPECT_FALSE(error.empty());
}

TEST_F(X11WindowTest, AMissingDisplayFailsToOpen) {
  X11Window::Options o = options();
  o.display = ":987654";
  std::string error;
  EXPECT_EQ(X11Window::open(o, text_, nullptr, nullptr, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST_F(X11WindowTest, CloseRequestCancelsAPressedPointer) {
  std::vector<X11Window::PointerEvent> events;
  auto w = X11Window::open(options(), text_, fillRed, [&](const X11Window::PointerEvent& e) { events.push_back(e); });
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(pump(*w, [&] { return pixelAt(w->windowId(), 20, 20) == 0xff0000ul; }));
  XTestFakeMotionEvent(probe_, 0, 20, 20, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
  XSync(probe_, False);
  ASSERT_TRUE(pump(*w, [&] { return !events.empty(); }));

  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = w->windowId();
  close.xclient.message_type = XInternAtom(probe_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(probe_, "WM_DELETE_WINDOW", False));
  XSendEvent(probe_, w->windowId(), False, NoEventMask, &close);
  XSync(probe_, False);
  EXPECT_TRUE(pump(*w, [&] { return !w->isOpen(); }));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].phase, Phase::cancelled);
  EXPECT_EQ(events[1].id, 0u);
  XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
  XSync(probe_, False);
}

}  // namespace

// The window host on a private Xvfb server: views drawn into an X11 window, a synthetic click reaching a
// button, and the redraw that follows the change it made.
#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/WindowHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ui {
namespace {

// Xvfb on a free display number, stopped at the end.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
      close(fds[0]);
      return;
    }
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') name_ += ch;
    close(fds[0]);
    if (!name_.empty()) name_ = ":" + name_;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

struct Toggle {
  View body(Scope& s) const {
    auto on = s.state<bool>("on", false);
    return Button([on] { on.set(!*on); }, Fill(*on ? Color::rgb(0, 0, 1) : Color::rgb(1, 0, 0)));
  }
};

TEST(WindowHost, DrawsTheViewsAndAClickChangesThem) {
  Xvfb server;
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

}  // namespace
}  // namespace ui

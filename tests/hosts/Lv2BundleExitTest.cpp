// Hosts that exit with plug-in instances alive: a plain host (bundle-cycles) makes an instance of each plug-in,
// activated or not, with or without its faceplate, and returns from main; its own exit work then takes 1.5 s
// while the bundle's threads go on, and a rig stored by the player at that moment reaches the mirror of every
// running unit. The host must end as any process does: status 0, no signal, no sanitizer report.
#include "tests/support/XvfbServer.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SystemNotification.h"
#include "src/audiounit/RigStore.h"
#include "src/rig/Rig.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ExitCase {
  const char* uri;
  bool active;
};

constexpr ExitCase kCases[] = {
    {"urn:k72:effect", true},
    {"urn:k72:guitar", true},
    {"urn:k72:bass", true},
    {"urn:k72:effect", false},
};

// The paths a process started with K72_HOME=`home` uses.
fnd::Paths pathsUnder(const fs::path& home) {
  const char* before = std::getenv("K72_HOME");
  const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("K72_HOME", home.c_str(), 1);
  fnd::Paths paths = fnd::Paths::current();
  if (kept)
    ::setenv("K72_HOME", kept->c_str(), 1);
  else
    ::unsetenv("K72_HOME");
  return paths;
}

struct Exit {
  int status = -1;  // the exit status; -1 when the host ended by a signal
  int signal = 0;
  bool exiting = false;  // the host's exit handler started
  std::string output;
};

// Runs bundle-cycles' exit mode for `c` in a home of its own (faceplate in `window` on `display` when given).
// When the host's exit handler starts, a factory rig is stored in that home as the player stores one: the
// revision moves and the rig-changed notification goes out, so the mirror applies it during the exit.
Exit exitWithInstanceAlive(const ExitCase& c, const std::string& display = {}, unsigned long window = 0) {
  const fs::path home = fs::path(K72_HOSTS_OUT_DIR) / "exit-home" / (fs::path(c.uri).filename().string() +
                                                                   (c.active ? "-active" : "-inactive") +
                                                                   (window ? "-face" : ""));
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::create_directories(home, ec);
  const fnd::Paths paths = pathsUnder(home);
  fnd::MemoryLog log;
  auto group = fnd::makeGroupDefaults(paths);
  auto standard = fnd::makeStandardDefaults(paths);
  k72::RigStore store(group.get(), *standard, fnd::FileNotificationCenter::make((paths.runtime / "notify").string()),
                      log);

  std::string command = "K72_HOME='" + home.string() + "' ";
  if (!display.empty()) command += "DISPLAY=" + display + " ";
  command += std::string("'") + K72_BUNDLE_CYCLES + "' exit '" + K72_BUNDLE_DIR + "' " + c.uri +
             (c.active ? " active" : " inactive");
  if (window) command += " " + std::to_string(window);
  Exit e;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return e;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    e.output += line;
    if (std::string(line) == "exiting\n" && !e.exiting) {
      e.exiting = true;
      store.saveCurrent(k72::Rig::factory().at(2));
    }
  }
  const int raw = pclose(pipe);
  if (WIFEXITED(raw)) e.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) e.signal = WTERMSIG(raw);
  return e;
}

std::string describe(const ExitCase& c) { return std::string(c.uri) + (c.active ? " (active)" : " (not active)"); }

TEST(Lv2BundleExitTest, AHostExitingSlowlyWithInstancesAliveEndsCleanly) {
  for (const ExitCase& c : kCases) {
    const Exit e = exitWithInstanceAlive(c);
    EXPECT_TRUE(e.exiting) << describe(c) << ":\n" << e.output;
    EXPECT_EQ(e.signal, 0) << describe(c) << " ended by a signal:\n" << e.output;
    EXPECT_EQ(e.status, 0) << describe(c) << ":\n" << e.output;
  }
}

TEST(Lv2BundleExitTest, AHostExitingSlowlyWithTheFaceplateOpenEndsCleanly) {
  k72test::XvfbServer server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  Display* dpy = XOpenDisplay(server.name().c_str());
  ASSERT_NE(dpy, nullptr);
  const Window parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 640, 480, 0, 0, 0);
  XMapWindow(dpy, parent);
  XSync(dpy, False);
  for (const ExitCase& c : {kCases[0], kCases[1]}) {
    const Exit e = exitWithInstanceAlive(c, server.name(), parent);
    EXPECT_TRUE(e.exiting) << describe(c) << ":\n" << e.output;
    EXPECT_EQ(e.signal, 0) << describe(c) << " ended by a signal:\n" << e.output;
    EXPECT_EQ(e.status, 0) << describe(c) << ":\n" << e.output;
  }
  XCloseDisplay(dpy);
}

}  // namespace

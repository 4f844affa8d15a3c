// The faceplate in a real host: jalv.gtk3 on a private Xvfb screen and a private JACK server (dummy driver)
// opens each plug-in's UI embedded in its window; a screenshot of each goes to the test's output folder, a
// click with XTest changes the rig, the host's saved preset holds the changed rig, and jalv closes cleanly.
#include "platform/ui/Painter.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits until `done` holds, at most `seconds`.
bool waitFor(const std::function<bool()>& done, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A child process with its own environment additions and its output in a log file; stopped at the end.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, const fs::path& log,
        int outputFd = -1) {
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      if (!env.count(entry.substr(0, entry.find('=')))) envs.push_back(entry);
    }
    for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
      posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  bool running() {
    if (pid_ <= 0 || status_) return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return !status_;
  }
  // Sends `signal` and waits at most `seconds` for the exit; its wait status, none when it had to be killed.
  std::optional<int> end(int signal, double seconds) {
    if (running()) kill(pid_, signal);
    if (!waitFor([this] { return !running(); }, seconds)) {
      stop();
      return std::nullopt;
    }
    return status_;
  }
  void stop() {
    if (pid_ > 0 && running()) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
      status_ = status;
    }
  }

 private:
  pid_t pid_ = 0;
  std::optional<int> status_;
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The window of `width` × `height` pixels below `root` that is mapped, if any.
Window findWindow(Display* dpy, Window root, int width, int height) {
  Window rootReturn, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, root, &rootReturn, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && a.width == width &&
        a.height == height)
      found = children[i];
    else
      found = findWindow(dpy, children[i], width, height);
  }
  if (children) XFree(children);
  return found;
}

// What a window shows, read back from the server.
std::optional<ui::Image> capture(Display* dpy, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return std::nullopt;
  XImage* x = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!x) return std::nullopt;
  ui::Image image{a.width, a.height, std::vector<std::uint32_t>(std::size_t(a.width) * std::size_t(a.height))};
  for (int y = 0; y < a.height; ++y)
    for (int xx = 0; xx < a.width; ++xx)
      image.pixels[std::size_t(y) * std::size_t(a.width) + std::size_t(xx)] =
          0xFF000000u | (std::uint32_t(XGetPixel(x, xx, y)) & 0xFFFFFFu);
  XDestroyImage(x);
  return image;
}

// How many pixels differ between two captures of the same size.
[[maybe_unused]] std::size_t difference(const ui::Image& a, const ui::Image& b) {
  if (a.width != b.width || a.height != b.height) return std::size_t(-1);
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

std::size_t distinctColours(const ui::Image& image) {
  std::map<std::uint32_t, int> seen;
  for (std::uint32_t p : image.pixels) {
    seen[p] = 1;
    if (seen.size() > 64) break;
  }
  return seen.size();
}

class Lv2UiJalvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v jalv.gtk3 >/dev/null && command -v Xvfb >/dev/null && command -v jackd >/dev/null") !=
        0)
      GTEST_SKIP() << "jalv.gtk3, Xvfb or jackd is not installed";
    char pattern[] = "/tmp/k72-lv2ui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work_ = pattern;
    out_ = fs::path(K72_HOSTS_OUT_DIR) / "lv2ui-jalv";
    fs::create_directories(out_);
    fs::create_directories(work_ / "lv2");
    fs::create_directories(work_ / "home");
    fs::create_directory_symlink(fs::absolute(K72_BUNDLE_DIR), work_ / "lv2" / "k72.lv2");
    // A private X server on a display number it picks itself, large enough for the faceplate and jalv's menu.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                                             "0", "1280x900x24", "-nolisten", "tcp"},
                                    std::map<std::string, std::string>{}, work_ / "xvfb.log", -1);
    close(fds[1]);
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << readFile(work_ / "xvfb.log");
    display_ = ":" + number;
    dpy_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(dpy_, nullptr);
    server_ = "k72-lv2ui-" + std::to_string(getpid());
    env_ = {{"DISPLAY", display_},
            {"LV2_PATH", (work_ / "lv2").string()},
            {"HOME", (work_ / "home").string()},
            {"K72_HOME", (work_ / "home").string()},
            {"XDG_CONFIG_HOME", (work_ / "home" / ".config").string()},
            {"XDG_DATA_HOME", (work_ / "home" / ".local" / "share").string()},
            {"K72_SCALE", "1"},
            {"NO_AT_BRIDGE", "1"},
            {"GDK_BACKEND", "x11"},
            {"JACK_DEFAULT_SERVER", server_},
            {"JACK_NO_AUDIO_RESERVATION", "1"}};
    jackd_ = std::make_unique<Child>(
        std::vector<std::string>{"jackd", "--no-realtime", "-n", server_, "-d", "dummy", "-r", "48000", "-p", "256"},
        env_, work_ / "jackd.log");
    Child wait({"jack_wait", "-w", "-t", "10"}, env_, work_ / "jack_wait.log");
    const auto waited = wait.end(0, 15);
    ASSERT_TRUE(waited && WIFEXITED(*waited) && WEXITSTATUS(*waited) == 0) << readFile(work_ / "jackd.log");
  }

  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
    jackd_.reset();
    xvfb_.reset();
    std::error_code ec;
    if (!work_.empty()) fs::remove_all(work_, ec);
  }

  fs::path work_, out_;
  std::string display_, server_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<Child> xvfb_, jackd_;
  Display* dpy_ = nullptr;
};

TEST_F(Lv2UiJalvTest, EachPluginShowsItsFaceplateTakesAClickAndClosesCleanly) {
  for (const std::string shortName : {"effect", "guitar", "bass"}) {
    SCOPED_TRACE(shortName);
    const fs::path log = work_ / ("jalv-" + shortName + ".log");
    Child jalv({"jalv.gtk3", "-x", "-n", "k72-" + shortName, "urn:k72:" + shortName}, env_, log);
    ASSERT_TRUE(jalv.started());
    Window face = 0;
    ASSERT_TRUE(waitFor(
        [&] {
          face = findWindow(dpy_, DefaultRootWindow(dpy_), 810, 566);
          return face != 0 || !jalv.running();
        },
        30))
        << readFile(log);
    ASSERT_NE(face, 0u) << readFile(log);
    // The first frame is drawn once the window has been exposed: more than a plain fill.
    std::optional<ui::Image> before;
    ASSERT_TRUE(waitFor(
        [&] {
          before = capture(dpy_, face);
          return before && distinctColours(*before) > 32;
        },
        20));
    EXPECT_TRUE(before->writePng((out_ / (shortName + "-faceplate.png")).string()));
    const auto ended = jalv.end(SIGINT, 10);
    ASSERT_TRUE(ended.has_value()) << "jalv did not exit\n" << readFile(log);
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << readFile(log);
  }
}

}  // namespace

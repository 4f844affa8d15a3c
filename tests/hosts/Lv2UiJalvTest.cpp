// The faceplate in a real host: jalv.gtk3 on a private Xvfb screen and a private JACK server (dummy driver)
// opens each plug-in's UI embedded in its window; a screenshot of each goes to the test's output folder, a
// click with XTest changes the rig, the host's saved preset holds the changed rig, and jalv closes cleanly.
// A chord chip's strum, recorded from the guitar's output port, sounds its plucks at their designed gaps.
#include "hosts/cli/Lv2Host.h"
#include "hosts/lv2/Lv2Adapter.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/SoundFile.h"
#include "tests/support/Harness.h"
#include "platform/ui/Painter.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RenderState.h"
#include "src/audiounit/RigStore.h"
#include "src/dsp/StringBank.h"
#include "src/rig/Rig.h"
#include "src/ui/app/K72AUViewController.h"
#include "src/ui/guitar/DockStrings.h"
#include "src/ui/kit/RandomSource.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
      status_ = status;
      return std::nullopt;
    }
    return status_;
  }
  // Asks it to end (a JACK server then leaves the shared server registry clean), killing it only when it does
  // not end within five seconds.
  void stop() {
    if (pid_ > 0 && running()) {
      kill(pid_, SIGTERM);
      if (!waitFor([this] { return !running(); }, 5)) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        status_ = status;
      }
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
std::size_t difference(const ui::Image& a, const ui::Image& b) {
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

// The faceplate of a fresh unit laid out as the host shows it (810 × 566 points), on private services: where
// its next-rig chevron is, and the rig's name after one step.
struct LocalFace {
  ui::Point nextChevron;
  std::string nextRigName;
  std::optional<ui::Point> autoStrum, chordChipE;  // the guitar dock's AUTO STRUM switch and its E major chip
};

LocalFace localFace(const au::ComponentDescription& description) {
  fnd::MemoryDefaults group, standard;
  fnd::MemoryLog log;
  k72::RigStore store{&group, standard, std::make_shared<fnd::LocalNotificationCenter>(), log};
  fnd::ManualExecutor main, utility, mirror;
  k72::K72AUViewController::Services services{
      &main,
      k72::K72AudioUnit::Services{fnd::Bundle(fs::path(K72_BUNDLE_DIR)), [] { return std::optional<fs::path>(); },
                                  &store, &mirror, 0},
      k72::RigController::Services{&main, &utility, &standard, &store, std::make_shared<media::SilentOutput>(), &log}};
  auto vc = k72::K72AUViewController::make(services);
  vc->adopt(std::make_shared<k72::K72AudioUnit>(description, 0, services.unit), false);
  vc->viewDidLoad();
  main.runReady();
  LocalFace face;
  if (!vc->hostedView()) return face;
  ui::Harness harness(*vc->hostedView(), k72::K72AUViewController::preferredContentSize);
  // The topmost right chevron is the preset row's.
  double top = 1e9;
  for (const ui::Found& f : harness.findAll(ui::Query::symbol("chevron.right")))
    if (f.frame.origin.y < top) {
      top = f.frame.origin.y;
      face.nextChevron = f.frame.center();
    }
  if (const auto found = harness.findAll(ui::Query::text("AUTO\nSTRUM")); !found.empty())
    face.autoStrum = found.front().frame.center();
  if (const auto found = harness.findAll(ui::Query::label("E")); !found.empty())
    face.chordChipE = found.front().frame.center();
  vc->stepSound(1);
  main.runReady();
  face.nextRigName = vc->soundName();
  return face;
}

// Every Turtle file below `folder` whose text holds `needle`.
std::vector<fs::path> filesHolding(const fs::path& folder, const std::string& needle) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".ttl" &&
        readFile(it->path()).find(needle) != std::string::npos)
      found.push_back(it->path());
  return found;
}

// A JACK client of the named server that records what reaches its one input port into memory: the process
// callback copies each cycle's frames into a buffer sized up front, so the recording is the port's frames with
// none lost or added, however late the test reads it.
class JackRecorder {
 public:
  JackRecorder(const std::string& server, double seconds) {
    jack_status_t status;
    client_ =
        jack_client_open("k72-recorder", jack_options_t(JackNoStartServer | JackServerName), &status, server.c_str());
    if (!client_) return;
    rate_ = jack_get_sample_rate(client_);
    frames_.resize(std::size_t(seconds * rate_));
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!port_ || jack_set_process_callback(client_, &JackRecorder::process, this) != 0 ||
        jack_set_xrun_callback(client_, &JackRecorder::xrun, this) != 0 || jack_activate(client_) != 0)
      close();
  }
  ~JackRecorder() { close(); }
  JackRecorder(const JackRecorder&) = delete;
  JackRecorder& operator=(const JackRecorder&) = delete;

  bool ready() const { return client_ != nullptr; }
  double rate() const { return rate_; }
  // Connects `source` (client:port) to the input once the port exists, waiting at most `seconds` for it.
  bool connect(const std::string& source, double seconds) {
    return client_ &&
           waitFor([&] { return jack_connect(client_, source.c_str(), jack_port_name(port_)) == 0; }, seconds);
  }
  // The cycles the server reported late so far.
  int xruns() const { return xruns_.load(std::memory_order_relaxed); }
  // The frames recorded so far.
  std::vector<float> recorded() const {
    const std::size_t n = written_.load(std::memory_order_acquire);
    return {frames_.begin(), frames_.begin() + std::ptrdiff_t(n)};
  }

 private:
  static int process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<JackRecorder*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->port_, n));
    const std::size_t at = self->written_.load(std::memory_order_relaxed);
    const std::size_t count = std::min<std::size_t>(n, self->frames_.size() - at);
    std::copy_n(in, count, self->frames_.begin() + std::ptrdiff_t(at));
    self->written_.store(at + count, std::memory_order_release);
    return 0;
  }
  static int xrun(void* arg) {
    static_cast<JackRecorder*>(arg)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  void close() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
      client_ = nullptr;
    }
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  double rate_ = 48000;
  std::vector<float> frames_;
  std::atomic<std::size_t> written_{0};
  std::atomic<int> xruns_{0};
};

// The guitar plug-in loaded here through `host` with `rig`, its strings given the dock's default settings and
// each pluck at its frame, run in 256-frame blocks: its left output, `frames` long.
std::vector<float> renderPlucks(k72cli::Lv2Host& host, const k72::Rig& rig,
                                const std::vector<std::pair<std::int64_t, k72::DockStrings::StrumPluck>>& plucks,
                                std::size_t frames) {
  k72cli::Lv2Instance guitar(host, "urn:k72:guitar", {48000.0, 256, true});
  const auto unit =
      std::dynamic_pointer_cast<k72::K72AudioUnit>(static_cast<const k72lv2::Adapter*>(guitar.handle())->sharedUnit());
  if (!unit) return {};
  unit->applyRig(rig);
  guitar.activate();
  k72::StringBank& bank = *unit->state()->strings;
  const k72::PluckSettings settings;
  bank.pluckPickup.store(settings.pickup);
  bank.pluckToneKnob.store(settings.tone);
  bank.pluckVolume.store(settings.volume);
  bank.pluckStyle.store(settings.style);
  for (const auto& [frame, p] : plucks) bank.pluck(p.string, float(p.midi), p.strength, float(double(frame) / 48000.0));
  std::vector<float> left(frames + 256), right(256);
  for (std::size_t at = 0; at < frames; at += 256) {
    float* outputs[2] = {left.data() + at, right.data()};
    guitar.run(nullptr, outputs, 256);
  }
  left.resize(frames);
  return left;
}

// JACK keeps one table of servers per machine in /dev/shm, and servers that died without leaving stay in it: where
// allowed, this test process and what it starts see a private /dev/shm instead (a mount namespace of their own),
// so the test neither meets nor leaves such entries.
void privateSharedMemory() {
  if (unshare(CLONE_NEWNS) != 0) return;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
}

class Lv2UiJalvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v jalv.gtk3 >/dev/null && command -v Xvfb >/dev/null && command -v jackd >/dev/null") !=
        0)
      GTEST_SKIP() << "jalv.gtk3, Xvfb or jackd is not installed";
    privateSharedMemory();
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
    // The host makes and destroys windows of its own while the test walks the window tree and reads windows
    // back: a window gone between two requests is an error the calls here answer with a failed status, not
    // Xlib's default end of the whole test program.
    watched_ = dpy_;
    previousHandler_ = XSetErrorHandler(&Lv2UiJalvTest::onXError);
    // JACK keeps its servers in a registry of eight places shared by the machine; a server that dies without
    // leaving frees its place only when a server of the same name starts again. So the server's name is one of
    // a few fixed ones, the first not taken by a live server (another build's tests may hold one).
    for (int n = 0; n < 4 && !jackd_; ++n) {
      server_ = "k72-lv2ui-" + std::to_string(n);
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
      jackdLog_ = work_ / ("jackd-" + std::to_string(n) + ".log");
      // Synchronous, with a long client timeout: each cycle waits for every client, however busy the machine,
      // so what a client records is the host's output frame for frame, never a cycle a late client missed.
      auto jackd =
          std::make_unique<Child>(std::vector<std::string>{"jackd", "--no-realtime", "--sync", "--timeout", "2000",
                                                           "-n", server_, "-d", "dummy", "-r", "48000", "-p", "256"},
                                  env_, jackdLog_);
      // The server answering must be ours. A jackd that finds its name taken by a live server says so and
      // takes seconds to leave, while the other server answers every client of that name; the one that takes
      // the name says it is starting. So what ours says decides, and only then is it waited for.
      std::string said;
      waitFor(
          [&] {
            said = readFile(jackdLog_);
            return said.find("JACK server starting") != std::string::npos ||
                   said.find("already active") != std::string::npos || !jackd->running();
          },
          15);
      if (said.find("JACK server starting") == std::string::npos || said.find("already active") != std::string::npos)
        continue;
      Child wait({"jack_wait", "-w", "-t", "10"}, env_, work_ / "jack_wait.log");
      const auto waited = wait.end(0, 15);
      if (waited && WIFEXITED(*waited) && WEXITSTATUS(*waited) == 0 && jackd->running()) jackd_ = std::move(jackd);
    }
    ASSERT_NE(jackd_, nullptr) << readFile(jackdLog_);
  }

  void TearDown() override {
    if (dpy_) {
      XSync(dpy_, False);
      XSetErrorHandler(previousHandler_);
      watched_ = nullptr;
      XCloseDisplay(dpy_);
    }
    jackd_.reset();
    xvfb_.reset();
    std::error_code ec;
    if (!work_.empty()) fs::remove_all(work_, ec);
  }

  fs::path work_, out_, jackdLog_;
  std::string display_, server_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<Child> xvfb_, jackd_;
  Display* dpy_ = nullptr;

  // Waits for jalv's faceplate window and for its first frame, drawn once the window has been exposed: more
  // than a plain fill.
  void waitForFace(Child& jalv, const fs::path& log, Window& face, std::optional<ui::Image>& first) {
    ASSERT_TRUE(waitFor(
        [&] {
          face = findWindow(dpy_, DefaultRootWindow(dpy_), 810, 566);
          return face != 0 || !jalv.running();
        },
        30))
        << readFile(log);
    ASSERT_NE(face, 0u) << readFile(log);
    ASSERT_TRUE(waitFor(
        [&] {
          first = capture(dpy_, face);
          return first && distinctColours(*first) > 32;
        },
        20));
  }
  // The test's own connection, whose errors are answered by failed calls; any other goes to the handler before.
  static inline Display* watched_ = nullptr;
  static inline XErrorHandler previousHandler_ = nullptr;
  static int onXError(Display* d, XErrorEvent* e) {
    if (d == watched_) return 0;
    return previousHandler_ ? previousHandler_(d, e) : 0;
  }

  void click(Window w, ui::Point p) {
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), int(p.x), int(p.y), &x, &y, &child);
    XTestFakeMotionEvent(dpy_, 0, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XSync(dpy_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    XSync(dpy_, False);
  }

  void key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(dpy_, sym);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    XSync(dpy_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }

  // The top-level window holding `w`.
  Window topLevel(Window w) {
    for (;;) {
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(dpy_, w, &root, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root) return w;
      w = parent;
    }
  }

  // Saves the host's preset "clicked" through jalv's menu: Presets, Save Preset..., a name, Return. Without a
  // window manager jalv's window sits at the screen's top-left corner, its menu bar above the faceplate.
  void savePreset(Window face) {
    const Window top = topLevel(face);
    Window child;
    int x = 0, y = 0, menuX = 0, menuY = 0;
    XTranslateCoordinates(dpy_, top, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    XTranslateCoordinates(dpy_, face, DefaultRootWindow(dpy_), 0, 0, &menuX, &menuY, &child);
    const int barHeight = menuY - y;  // the menu bar: from the window's top to the faceplate's
    // The file dialog: its name entry at the top takes the name; its Save button is at the bottom right. A
    // busy machine may let the menu miss a click: it is opened again once.
    Window dialog = 0;
    XWindowAttributes a{};
    for (int attempt = 0; attempt < 2 && !dialog; ++attempt) {
      click(DefaultRootWindow(dpy_), {double(x + 70), double(y + barHeight / 2)});
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      click(DefaultRootWindow(dpy_), {double(x + 100), double(y + barHeight + barHeight / 2 + 4)});
      waitFor(
          [&] {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count)) return false;
            for (unsigned i = 0; i < count && !dialog; ++i)
              if (children[i] != top && XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable &&
                  a.width > 400 && a.height > 300)
                dialog = children[i];
            if (children) XFree(children);
            return dialog != 0;
          },
          8);
      if (!dialog) key(XK_Escape);
    }
    if (!dialog) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    click(dialog, {a.width / 2.0, 27});
    // No window manager hands the dialog the keyboard: it is given here.
    XSetInputFocus(dpy_, dialog, RevertToParent, CurrentTime);
    XSync(dpy_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const char* c = "clicked"; *c; ++c) key(XStringToKeysym(std::string(1, *c).c_str()));
    click(dialog, {a.width - 50.0, a.height - 24.0});
  }
};

TEST_F(Lv2UiJalvTest, EachPluginShowsItsFaceplateTakesAClickAndClosesCleanly) {
  for (const std::string shortName : {"effect", "guitar", "bass"}) {
    SCOPED_TRACE(shortName);
    const fs::path log = work_ / ("jalv-" + shortName + ".log");
    Child jalv({"jalv.gtk3", "--jack-name=k72-" + shortName, "urn:k72:" + shortName}, env_, log);
    ASSERT_TRUE(jalv.started());
    Window face = 0;
    std::optional<ui::Image> before;
    ASSERT_NO_FATAL_FAILURE(waitForFace(jalv, log, face, before));
    EXPECT_TRUE(before->writePng((out_ / (shortName + "-faceplate.png")).string()));

    // One step to the next rig with the preset row's chevron: the faceplate shows it, and the preset the host
    // saves holds it.
    const au::ComponentDescription description =
        shortName == "effect"
            ? au::ComponentDescription{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")}
        : shortName == "guitar"
            ? au::ComponentDescription{au::componentType::musicDevice, au::fourCC("k72g"), au::fourCC("Vntr")}
            : au::ComponentDescription{au::componentType::musicDevice, k72::K72AudioUnit::bassSubtype,
                                       au::fourCC("Vntr")};
    const LocalFace local = localFace(description);
    ASSERT_FALSE(local.nextRigName.empty());
    click(face, local.nextChevron);
    std::optional<ui::Image> after;
    EXPECT_TRUE(waitFor(
        [&] {
          after = capture(dpy_, face);
          return after && difference(*before, *after) > 200;
        },
        10));
    // The picture is taken once the change's animations have settled.
    waitFor(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          std::optional<ui::Image> later = capture(dpy_, face);
          const bool still = later && after && difference(*after, *later) == 0;
          after = later;
          return still;
        },
        5);
    if (after) {
      EXPECT_TRUE(after->writePng((out_ / (shortName + "-faceplate-next-rig.png")).string()));
    }
    // The dialog opens in the home folder (or ~/.lv2 when there is one): the preset lands below home. The menu
    // and its dialog are driven by screen positions with no window manager, which a busy machine can make miss:
    // the whole save is tried again (after Escape closes whatever opened) before it counts as failed.
    const fs::path presets = work_ / "home";
    std::vector<fs::path> saved;
    bool wasSaved = false;
    for (int attempt = 0; attempt < 3 && !wasSaved; ++attempt) {
      if (attempt > 0) {
        key(XK_Escape);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
      savePreset(face);
      wasSaved = waitFor(
          [&] {
            saved = filesHolding(presets, "urn:k72:rig");
            return !saved.empty();
          },
          10);
    }
    EXPECT_TRUE(wasSaved) << "no preset was saved\n" << readFile(log);
    for (const fs::path& file : saved)
      EXPECT_NE(readFile(file).find(local.nextRigName), std::string::npos) << file << " lacks " << local.nextRigName;
    // The next plug-in's preset is looked for afresh.
    for (const fs::path& file : saved) {
      std::error_code ec;
      if (file.parent_path().extension() == ".lv2") fs::remove_all(file.parent_path(), ec);
    }

    const auto ended = jalv.end(SIGINT, 10);
    ASSERT_TRUE(ended.has_value()) << "jalv did not exit\n" << readFile(log);
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << readFile(log);
  }
}

}  // namespace

TEST_F(Lv2UiJalvTest, AChordChipsStrumSoundsItsPlucksAtTheirDesignedGaps) {
  if (K72_SANITIZED) GTEST_SKIP() << "a sanitizer build's plug-in cannot load into jalv";
  // A rig that colours the strings least: no pedal engaged and the amp, with its cabinet and springs, out of the
  // path. jalv loads it as the plug-in's saved state.
  k72::AmpConfig amp;
  amp.on = false;
  const k72::Rig rig("BARE STRINGS", std::nullopt, {k72::PedalConfig::defaults(k72::PedalKind::looper)}, amp);
  const std::optional<std::string> json = rig.encode();
  ASSERT_TRUE(json.has_value());
  std::string literal;
  for (const char c : *json) {
    if (c == '\\' || c == '"') literal += '\\';
    if (c == '\n')
      literal += "\\n";
    else
      literal += c;
  }
  const fs::path state = work_ / "bare-strings";
  fs::create_directories(state);
  std::ofstream(state / "manifest.ttl")
      << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
         "<state.ttl> a pset:Preset ; lv2:appliesTo <urn:k72:guitar> ; rdfs:seeAlso <state.ttl> .\n";
  std::ofstream(state / "state.ttl")
      << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
         "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
         "<> a pset:Preset ; lv2:appliesTo <urn:k72:guitar> ;\n  state:state [ <urn:k72:rig> \""
      << literal << "\" ] .\n";

  // The faceplate's random draws repeat with a wall clock that stands still.
  auto env = env_;
  env["LD_PRELOAD"] = K72_STILL_WALL_CLOCK_LIB;
  const fs::path log = work_ / "jalv-strum.log";
  Child jalv({"jalv.gtk3", "-x", "--jack-name=k72-strum", "--load=" + state.string(), "urn:k72:guitar"}, env, log);
  ASSERT_TRUE(jalv.started());
  Window face = 0;
  std::optional<ui::Image> before;
  ASSERT_NO_FATAL_FAILURE(waitForFace(jalv, log, face, before));

  JackRecorder recorder(server_, 30);
  ASSERT_TRUE(recorder.ready());
  ASSERT_TRUE(recorder.connect("k72-strum:out_l", 10)) << readFile(log);

  const LocalFace local =
      localFace(au::ComponentDescription{au::componentType::musicDevice, au::fourCC("k72g"), au::fourCC("Vntr")});
  ASSERT_TRUE(local.autoStrum && local.chordChipE);
  // AUTO STRUM lights, then the E major chip strums all six strings.
  click(face, *local.autoStrum);
  EXPECT_TRUE(waitFor(
      [&] {
        const std::optional<ui::Image> lit = capture(dpy_, face);
        return lit && difference(*before, *lit) > 20;
      },
      10));
  click(face, *local.chordChipE);
  const double rate = recorder.rate();
  const std::size_t length = std::size_t(0.12 * rate);  // the strum's last pluck comes within 85 ms
  std::vector<float> sound;
  std::size_t first = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        sound = recorder.recorded();
        first = std::size_t(std::find_if(sound.begin(), sound.end(), [](float v) { return std::fabs(v) > 1e-4f; }) -
                            sound.begin());
        return first + std::size_t(0.3 * rate) <= sound.size();
      },
      15))
      << "the strum never sounded\n"
      << readFile(log);
  const std::size_t from = first - std::min<std::size_t>(first, std::size_t(0.01 * rate));
  EXPECT_TRUE(
      media::writeWav16(out_ / "guitar-strum.wav", sound.data() + from, std::int64_t(0.3 * rate), 1, rate, true));
  const auto ended = jalv.end(SIGINT, 10);
  ASSERT_TRUE(ended.has_value()) << "jalv did not exit\n" << readFile(log);
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << readFile(log);

  // The strum the dock drew: the shared source's first draws, from its seed at the standing wall clock.
  k72::RandomSource same(std::uint64_t(K72_STILL_WALL_CLOCK) ^ 0xD1B54A32D192ED03ull);
  const auto designed = k72::DockStrings::chordStrum(k72::ChordSpec{4, false}, k72::DockStrings::openStrings(false),
                                                     [&](double lo, double hi) { return same.uniform(lo, hi); });
  ASSERT_EQ(designed.size(), 6u);
  // Six overlapping plucks cannot be told apart by ear or by an envelope (each string's pulse comes round
  // again every period), but the strings are rendered here exactly as jalv ran them. So the onsets are found
  // one at a time: the recording follows, sample for sample, a render of the plucks found so far, up to the
  // frame where the next pluck starts.
  const std::int64_t lead = 64;  // the first pluck's frame in the renders
  std::vector<std::int64_t> onset{0};
  std::vector<std::pair<std::int64_t, k72::DockStrings::StrumPluck>> found;
  double worst = 0;
  k72cli::Lv2Host host{fs::path(K72_BUNDLE_DIR)};
  for (std::size_t k = 0; k < designed.size(); ++k) {
    found.push_back({lead + onset[k], designed[k]});
    const std::vector<float> render = renderPlucks(host, rig, found, length);
    ASSERT_EQ(render.size(), length);
    const std::int64_t renderFirst =
        std::find_if(render.begin(), render.end(), [](float v) { return std::fabs(v) > 1e-4f; }) - render.begin();
    std::int64_t next = -1;
    worst = 0;
    for (std::int64_t j = onset[k]; j + renderFirst < std::int64_t(length); ++j) {
      const double miss =
          std::fabs(double(sound[first + std::size_t(j)]) - double(render[std::size_t(renderFirst + j)]));
      worst = std::max(worst, miss);
      if (next < 0 && miss > 1e-5) next = j;
    }
    if (k + 1 < designed.size()) {
      ASSERT_GE(next, 0) << "pluck " << k + 1 << " never sounded";
      onset.push_back(next);
    }
  }
  // All six found, the recording is the designed strum's render throughout.
  EXPECT_LT(worst, 1e-5) << "the server reported " << recorder.xruns() << " late cycles";
  std::string onsets;
  for (std::size_t k = 0; k < designed.size(); ++k) {
    const double at = double(onset[k]) * 1000 / rate;
    onsets += std::to_string(at) + " ms (designed " + std::to_string(designed[k].delay * 1000) + ") ";
    EXPECT_NEAR(at, designed[k].delay * 1000, 1.0) << "pluck " << k << " on string " << designed[k].string
                                                   << "; the server reported " << recorder.xruns() << " late cycles";
  }
  std::cout << "plucks recorded from jalv.gtk3, from the first: " << onsets << "\n";
}

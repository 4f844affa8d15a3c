// The standalone player: a window with the faceplate over the unit on the audio device, installed through the
// view controller as the app outside a host (the controller keeps the rig library and writes the current rig
// to the rig store), with the stream's route as the app's audio session. The main thread waits on the
// window's connection, the main queue's wake-ups, the stop signals and the next due work, all at once.
#include "hosts/cli/Play.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "hosts/cli/PlayEngine.h"
#include "hosts/cli/PlayTape.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Queues.h"
#include "platform/media/AudioDevice.h"
#include "platform/media/MidiInput.h"
#include "platform/media/StreamOutput.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RigStore.h"
#include "src/controller/RigController.h"
#include "src/tape/LibrarySend.h"
#include "src/tape/SessionSpool.h"
#include "src/ui/app/FaceplateWindow.h"
#include "src/ui/app/K72AUViewController.h"

// Xlib last: its macros (Status, None…) would clash with the names above.
#include <X11/Xlib.h>

namespace k72cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: k72 play [--guitar | --bass [--midi NAME]] [--device NAME] [--rate HZ] [--frames N] [--list-devices]";

struct PlayOptions {
  PlayKind kind = PlayKind::effect;
  media::AudioDevice::Options audio;
  std::optional<std::string> midi;  // the port named by --midi
  bool list = false;
  bool help = false;
};

// One line on stderr that says what went wrong and what to do; the exit status to return.
int fail(const std::string& line, int status = 1) {
  std::cerr << "k72 play: " << line << "\n";
  return status;
}

std::optional<unsigned> number(const std::string& text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Seconds between checks that the audio device still runs, when nothing else wakes the loop sooner.
constexpr double kDeviceCheck = 0.5;

// Parses the options; on a mistake, the error line in `error`.
std::optional<PlayOptions> parse(const std::vector<std::string>& args, std::string& error) {
  PlayOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = a + " needs a value (" + std::string(kUsage) + ")";
        return std::nullopt;
      }
      return args[++i];
    };
    if (a == "--guitar" || a == "--bass") {
      const auto kind = a == "--guitar" ? PlayKind::guitar : PlayKind::bass;
      if (o.kind != PlayKind::effect && o.kind != kind) {
        error = "--guitar and --bass play one instrument each: give one of them";
        return std::nullopt;
      }
      o.kind = kind;
    } else if (a == "--list-devices") {
      o.list = true;
    } else if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "--device" || a == "--midi") {
      auto v = value();
      if (!v) return std::nullopt;
      if (a == "--device")
        o.audio.device = *v;
      else
        o.midi = *v;
    } else if (a == "--rate" || a == "--frames") {
      auto v = value();
      if (!v) return std::nullopt;
      const auto n = number(*v);
      const bool rate = a == "--rate";
      if (!n || (rate && !k72::K72AudioUnit::supportsRate(*n)) || (!rate && (*n < 16 || *n > 8192))) {
        error = rate ? "--rate takes a sample rate in Hz from 8000 to 384000, such as 48000"
                     : "--frames takes a block size from 16 to 8192 frames, such as 256";
        return std::nullopt;
      }
      (rate ? o.audio.rate : o.audio.frames) = *n;
    } else {
      error = "unknown option '" + a + "' (" + std::string(kUsage) + ")";
      return std::nullopt;
    }
  }
  if (o.midi && o.kind == PlayKind::effect) {
    error = "MIDI input is for --guitar and --bass: give one of them with --midi (the effect plays the audio input)";
    return std::nullopt;
  }
  o.audio.duplex = o.kind == PlayKind::effect;
  return o;
}

int listDevices() {
  std::cout << "audio devices (" << media::AudioDevice::apiName() << "):\n";
  const auto devices = media::AudioDevice::list();
  if (devices.empty()) std::cout << "  none\n";
  for (const auto& d : devices) {
    std::string rates;
    for (unsigned r : d.rates) rates += (rates.empty() ? "" : ", ") + std::to_string(r);
    std::cout << "  " << d.id << ": " << d.name << " (" << d.inputs << " in, " << d.outputs << " out"
              << (rates.empty() ? "" : "; " + rates + " Hz") << (d.defaultOutput ? "; default" : "") << ")\n";
  }
  std::cout << "MIDI inputs:\n";
  const auto ports = media::MidiInput::list();
  if (ports.empty()) std::cout << "  none\n";
  for (std::size_t i = 0; i < ports.size(); ++i)
    std::cout << "  " << i << ": " << ports[i].name << " (" << ports[i].api << ")\n";
  return 0;
}

std::string audioAdvice(const media::AudioDeviceError& e) {
  using Kind = media::AudioDeviceError::Kind;
  switch (e.kind) {
    case Kind::noDevice:
      return std::string(e.what()) + ": start a JACK server or connect a sound card, or pick one with --device " +
             "(see k72 play --list-devices)";
    case Kind::busy:
      return std::string(e.what()) + ": close the program that uses it, start a JACK server, or pick another " +
             "with --device";
    case Kind::rateRefused:
      return std::string(e.what()) + ": choose one of those with --rate";
    case Kind::refused:
      return std::string(e.what()) + " (it may have as many as it can hold): close some of them or restart the server";
    case Kind::other:
      break;
  }
  return std::string("the audio device failed: ") + e.what() + ": try another with --device";
}

// The built-in cabinets: beside the source tree while developing, under share/k72 when installed.
fnd::Bundle resources() {
  if (std::getenv("K72_RESOURCES") == nullptr) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      const fs::path installed = exe.parent_path().parent_path() / "share" / "k72" / "resources";
      if (fs::is_regular_file(installed / "FieldManual.json", ec)) return fnd::Bundle(installed);
    }
  }
  return fnd::Bundle::main();
}

// Says on stderr when the MIDI source goes away (the engine lets go of what it held) and when it is back.
void watchMidi(media::MidiInput& midi) {
  switch (midi.watchSource()) {
    case media::MidiInput::SourceChange::went:
      std::cerr << "k72 play: the MIDI source " << midi.portName() << " went away; what it held is let go\n";
      break;
    case media::MidiInput::SourceChange::back:
      std::cerr << "k72 play: the MIDI source " << midi.portName() << " is back\n";
      break;
    case media::MidiInput::SourceChange::none:
      break;
  }
}

// The stop signals arrive as readable data on a descriptor, so the loop handles them as events.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGHUP);
    // Blocked before any thread starts, so every thread inherits the mask and only the descriptor sees them.
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  // The signals stay blocked to the process's end: one that arrives while the player quits finds it quitting
  // already, and must neither cut the quit short nor turn its exit status into "killed".
  ~StopSignals() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  // The signal that arrived, or 0.
  int take() const {
    signalfd_siginfo info{};
    if (fd_ >= 0 && read(fd_, &info, sizeof info) == sizeof info) return static_cast<int>(info.ssi_signo);
    return 0;
  }

 private:
  sigset_t set_{};
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<k72::FaceplateWindow> openPlayWindow(std::shared_ptr<k72::K72AUViewController> viewController,
                                                     PlayKind kind, std::string* error,
                                                     k72::FaceplateWindow::Services services) {
  ui::X11Window::Options options;
  options.title = kind == PlayKind::effect ? "K-72" : kind == PlayKind::guitar ? "K-72 Guitar" : "K-72 Bass";
  options.size = k72::K72AUViewController::preferredContentSize;
  options.scale = 0;  // the display's own
  return k72::FaceplateWindow::open(std::move(viewController), options, error, std::move(services));
}

namespace {

// One run of the player: the steps that open what it plays through, in the order they must come, the loop, and
// the stop. What a step made is closed in reverse order when the player goes, also after a step failed.
class Player {
 public:
  explicit Player(PlayOptions options) : options_(std::move(options)) {}

  // The view controller as the system's own app makes it, outside a host, and its window first: without a
  // display there is nothing to show, and no device is taken.
  bool openWindow(std::string& error) {
    k72::RigController::Services controllerServices = k72::RigController::Services::standard();
    controllerServices.output = previews_;  // take previews sound in the player's own stream
    viewController_ = k72::K72AUViewController::make(k72::K72AUViewController::Services{
        &main_, k72::K72AudioUnit::Services::standard(resources()), controllerServices, false});
    window_ = openPlayWindow(viewController_, options_.kind, &error);
    if (window_) return true;
    const char* display = std::getenv("DISPLAY");
    error = std::string("cannot open the display") +
            (display && *display ? " '" + std::string(display) + "'" : "") +
            ": set DISPLAY to a running X server (k72 play --list-devices works without one)";
    return false;
  }

  // The unit; the faceplate's installation over it waits on the main queue until the unit is ready.
  bool makeUnit(std::string& error) {
    const PlayKind kind = options_.kind;
    const au::FourCharCode subtype = kind == PlayKind::effect   ? au::fourCC("k72a")
                                     : kind == PlayKind::guitar ? au::fourCC("k72g")
                                                                : k72::K72AudioUnit::bassSubtype;
    const au::ComponentDescription description{
        kind == PlayKind::effect ? au::componentType::effect : au::componentType::musicDevice, subtype,
        au::fourCC("Vntr")};
    try {
      unit_ = viewController_->createAudioUnit(description);
    } catch (const std::exception& e) {
      error = std::string("the unit cannot be made: ") + e.what();
      return false;
    }
    return true;
  }

  // An instrument's MIDI source: the one named, or the first there is. Without one named and none there, the
  // strings on the screen play.
  bool openMidi(std::string& error) {
    if (options_.kind == PlayKind::effect) return true;
    try {
      midi_ = media::MidiInput::open(options_.midi.value_or(""), "k72 midi");  // the audio stream is JACK's "k72"
    } catch (const media::MidiError& e) {
      if (options_.midi) {
        error = std::string(e.what()) + ": see k72 play --list-devices";
        return false;
      }
      std::cerr << "k72 play: " << e.what() << "; play the strings on the screen\n";
      return true;
    }
    // A change to the MIDI source wakes the loop, which looks at it; while the source is gone, every turn looks.
    midi_->setWatchHandler([&main = main_] { main.post([] {}); });
    return true;
  }

  // The device decides the rate; the unit is made ready for it before the stream starts.
  bool openDevice(std::string& error) {
    try {
      device_ = media::AudioDevice::open(options_.audio, renderer_);
    } catch (const media::AudioDeviceError& e) {
      error = audioAdvice(e);
      return false;
    }
    rate_ = device_->sampleRate();
    previews_->setRate(rate_);
    const std::string hz = std::to_string(device_->sampleRate()) + " Hz";
    if (!k72::K72AudioUnit::supportsRate(rate_)) {
      error = "the audio device runs at " + hz + ", which K-72 cannot play: choose a rate from 8000 to 384000 " +
              "with --rate";
      return false;
    }
    try {
      for (au::BusArray* array : {&unit_->inputBusses(), &unit_->outputBusses()})
        for (std::size_t i = 0; i < array->count(); ++i)
          array->at(i)->setFormat(au::AudioFormat{rate_, array->at(i)->format().channelCount});
      unit_->allocateRenderResources();
    } catch (const std::exception& e) {
      error = "the unit cannot start at " + hz + ": " + e.what();
      return false;
    }
    return true;
  }

  // The view is there: the queued installation runs now, the controller learns the session's route, and the
  // engine and the tape are made over the controller's backend.
  bool install(std::string& error) {
    main_.drain();
    controller_ = viewController_->controller();
    if (!controller_) {
      error = "the faceplate could not be installed over the unit";
      return false;
    }
    backend_ = controller_->engine.get();
    engine_ = std::make_unique<PlayEngine>(*unit_, backend_->idleRing(), backend_->heldMeters(), midi_.get(),
                                           backend_->midiOn(), rate_);
    tape_.emplace(backend_->idleTape(), rate_);
    const bool input = device_->inputChannels() > 0;
    controller_->setAudioRoute({input ? device_->deviceName() : std::string(), device_->deviceName(),
                                (device_->frames() / rate_ + device_->latencySeconds()) * 1000.0, input});
    return true;
  }

  // The engine goes to the audio thread once it exists (it is taken back only after the stream has stopped),
  // the stream starts, and one line says what plays where.
  bool startSound(std::string& error) {
    renderer_.hand(engine_.get());
    renderer_.handPreviews(previews_.get());
    try {
      device_->start();
    } catch (const media::AudioDeviceError& e) {
      error = audioAdvice(e);
      return false;
    }
    std::cout << "k72 play: window 0x" << std::hex << window_->windowId() << std::dec << " at scale "
              << window_->scale() << "; " << device_->api() << " device " << device_->deviceName() << " at "
              << device_->sampleRate() << " Hz, " << device_->frames() << " frames"
              << (midi_ ? "; MIDI from " + midi_->portName() : "") << std::endl;
    return true;
  }

  // Turns until the window is closed, a stop signal arrives or the device fails; the exit status.
  int run(const StopSignals& signals) {
    wakeOnPosts();
    while (true) {
      if (midi_) watchMidi(*midi_);
      tape_->pump(engine_->played(), engine_->playback());
      if (!window_->idle()) return 0;  // the window was closed
      if (device_->failed())
        return fail("the audio device stopped (" + device_->api() + " went away?): start k72 play again");
      if (!waitForWork(signals)) return 0;
    }
  }

  // First what must outlive the player, before anything that waits on the device or its server (which may be
  // going away this very moment, as at logout): the long recording, finished with what was played up to now,
  // and the current rig, which the controller would have stored a moment later. Then the sound ends (the audio
  // thread lets go of the engine with the stream, within a second whatever the server does), a preview's reader
  // stops, the unit is released and the sends to the library the user started are finished.
  void stop() {
    tape_->pump(engine_->played(), engine_->playback());
    backend_->sessionSpool().stop();
    k72::RigStore& store = k72::RigStore::shared();
    if (!(store.loadCurrent() == controller_->rig.get()) && !store.saveCurrent(controller_->rig.get()))
      std::cerr << "k72 play: the current rig could not be stored\n";
    device_->stop();
    renderer_.hand(nullptr);
    renderer_.handPreviews(nullptr);
    previews_->stop();
    main_.setWakeHandler(nullptr);
    if (wake_ >= 0) close(wake_);
    unit_->deallocateRenderResources();
    finishSends();
    main_.drain();
    std::cout << "k72 play: stopped" << (stopSignal_ != 0 ? " by signal " + std::to_string(stopSignal_) : "")
              << std::endl;
  }

  // A send to the library (a part, a take, a long recording) in flight is finished before the player goes, with a
  // line that says so, draining the main queue meanwhile so that its answer arrives. The wait is bounded
  // (LibrarySend::kFinishWait: a whole part of the tape files in well under it); a send still unfinished then
  // is undone as the process ends, and a line names it.
  void finishSends() {
    const std::size_t count = k72::LibrarySend::inFlight();
    if (count == 0) return;
    std::cerr << "k72 play: finishing " << count << (count == 1 ? " send" : " sends") << " to the library" << std::endl;
    k72::LibrarySend::waitForAll(k72::LibrarySend::kFinishWait, [this] { main_.waitAndDrain(0.02); });
  }

 private:
  // Posts from other threads wake the loop.
  void wakeOnPosts() {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    main_.setWakeHandler([wake = wake_] {
      const std::uint64_t one = 1;
      if (wake >= 0) (void)!write(wake, &one, sizeof one);
    });
  }

  // Sleeps until there is work: a window event, a post or a due timer of the main queue, a frame the views
  // asked for, a stop signal, or the tape's next turn (seldom while it only records, often while it plays
  // back). A hidden, silent player wakes a few times a second. False when a stop signal came.
  bool waitForWork(const StopSignals& signals) {
    double wait = std::min(tape_->pumpInterval().value_or(kDeviceCheck), kDeviceCheck);
    if (auto next = main_.timeUntilNext()) wait = std::min(wait, *next);
    if (auto frame = window_->nextWakeTime()) wait = std::min(wait, std::max(0.0, *frame - clock_.now()));
    pollfd fds[3] = {{window_->window().connectionFd(), POLLIN, 0}, {signals.fd(), POLLIN, 0}, {wake_, POLLIN, 0}};
    // X11 may have read events into its queue already: those make the next turn run at once.
    const int timeout = window_->window().hasQueuedEvents() ? 0 : static_cast<int>(std::ceil(wait * 1000));
    poll(fds, wake_ >= 0 ? 3 : 2, timeout);
    if (fds[1].revents & POLLIN) {
      stopSignal_ = signals.take();
      return false;
    }
    if (wake_ >= 0 && (fds[2].revents & POLLIN)) {
      std::uint64_t count = 0;
      (void)!read(wake_, &count, sizeof count);
    }
    return true;
  }

  const PlayOptions options_;
  fnd::MainQueue& main_ = fnd::mainQueue();
  const fnd::Clock& clock_ = fnd::systemClock();
  double rate_ = 0;
  // Closed in reverse order: the tape and the device before the engine they reach, the unit before the window.
  std::shared_ptr<k72::K72AUViewController> viewController_;
  std::unique_ptr<k72::FaceplateWindow> window_;
  std::shared_ptr<k72::K72AudioUnit> unit_;
  std::unique_ptr<media::MidiInput> midi_;
  std::unique_ptr<PlayEngine> engine_;
  // Take previews are mixed into the device's stream: one JACK client, one way for it to end.
  std::shared_ptr<media::StreamOutput> previews_ = std::make_shared<media::StreamOutput>(main_);
  EngineSlot renderer_;
  std::unique_ptr<media::AudioDevice> device_;
  std::shared_ptr<k72::RigController> controller_;
  k72::RigBackend* backend_ = nullptr;
  std::optional<PlayTape> tape_;
  int wake_ = -1;
  int stopSignal_ = 0;
};

}  // namespace

int playCommand(const std::vector<std::string>& args) {
  std::string error;
  const auto options = parse(args, error);
  if (!options) return fail(error, 2);
  if (options->help) {
    std::cout << kUsage << "\n";
    return 0;
  }
  if (options->list) return listDevices();

  StopSignals signals;
  if (signals.fd() < 0) return fail("cannot watch for Ctrl-C (signalfd failed)");
  // The player owns its process, so it says what Xlib does when the X server goes away: Xlib's default ends the
  // process on the spot, before the long recording is finished and the rig stored. This handler returns; the
  // window then finds its connection lost and closes, and the player quits as when its window is closed.
  XSetIOErrorHandler([](Display*) { return 0; });

  Player player(*options);
  if (!player.openWindow(error) || !player.makeUnit(error) || !player.openMidi(error) ||
      !player.openDevice(error) || !player.install(error) || !player.startSound(error))
    return fail(error);
  const int status = player.run(signals);
  player.stop();
  return status;
}

}  // namespace k72cli

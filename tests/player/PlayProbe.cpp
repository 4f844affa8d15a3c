// The player test's helper: finds where the faceplate lays out an element (as the player's window shows it),
// drives the window with XTest and a close request, takes a screenshot, and measures a recording's level.
//   play_probe where WIDTH HEIGHT [TAP…] id|text|label VALUE   the element's centre in points, after tapping
//                                                          the elements with the ids TAP…
//   play_probe drag WINDOW X1 Y1 X2 Y2                     presses at (X1, Y1), moves to (X2, Y2), lets go
//   play_probe click WINDOW X Y
//   play_probe close WINDOW                                asks the window to close, as a window manager does
//   play_probe shot WINDOW FILE.png
//   play_probe hide|show WINDOW                            unmaps or maps the window
//   play_probe rms FILE.wav                                prints the RMS level of the whole file
//   play_probe seconds FILE.wav                            prints the file's duration in seconds
//   play_probe tone FILE.wav                               writes a 10 s stereo tone at 48 kHz (a take's sound)
//   play_probe notes CLIENT SECONDS                        a JACK MIDI sender CLIENT:out that, once something
//                                                          listens, plays a note every half second
//   play_probe chord CLIENT                                a JACK MIDI sender CLIENT:out that, once something
//                                                          listens, strikes a chord and holds it; each SIGUSR1
//                                                          lets it go or strikes it again
//   play_probe fall PORT SECONDS DB PID USR1|KILL          records k72's outputs; once they have sounded, sends
//                                                          the signal to PID and records SECONDS more; prints
//                                                          the level before and the seconds the sound then took
//                                                          to fall DB below it, from the signal or from the
//                                                          moment PORT let go of a note
//   play_probe green FILE.png                              prints how many pixels are the lamp's green
// WINDOW is the player's window id (hex, as its log line gives it); positions are window pixels.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "platform/media/AudioOutput.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RigStore.h"
#include "src/controller/AURigBackend.h"
#include "src/controller/RigController.h"
#include "src/ui/app/AppRootView.h"
#include "src/ui/app/FaceMode.h"
#include "tests/support/Harness.h"

// Xlib last: its macros (Status, None…) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <sndfile.h>

namespace {

int usage() {
  std::cerr << "usage: play_probe where|drag|click|close|shot|hide|show|rms|seconds|tone|notes|chord|fall|green …\n";
  return 2;
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The faceplate at the player's window size as the player shows it (the controller outside a host), laid out
// headlessly on private services over a fresh rig store. `taps` (ids) are tapped first, each followed by the
// animation it starts, so the element can be found on the sheet it opens.
int where(double width, double height, const std::vector<std::string>& taps, const std::string& by,
          const std::string& value) {
  fnd::MemoryDefaults group, standard;
  fnd::MemoryLog log;
  k72::RigStore store{&group, standard, std::make_shared<fnd::LocalNotificationCenter>(), log};
  fnd::ManualExecutor main, utility, mirror;
  const k72::K72AudioUnit::Services unitServices{
      fnd::Bundle::main(), [] { return std::optional<std::filesystem::path>(); }, &store, &mirror, 0};
  const au::ComponentDescription effect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};
  auto unit = std::make_shared<k72::K72AudioUnit>(effect, 0, unitServices);
  auto controller = k72::RigController::make(
      std::make_shared<k72::AURigBackend>(unit), false, unit->rig(),
      k72::RigController::Services{&main, &utility, &standard, &store, std::make_shared<media::SilentOutput>(), &log});
  const auto face = std::make_shared<k72::FaceMode>();
  ui::Harness harness(ui::View(k72::AppRootView{controller, face, {}}), {width, height});
  for (const std::string& id : taps) {
    harness.tap(ui::Query::id(id));
    main.runReady();
    harness.advance(0.5);
    harness.finishAnimations();
    harness.advance(0.5);
    harness.finishAnimations();
  }
  const ui::Query q = by == "id"      ? ui::Query::id(value)
                      : by == "label" ? ui::Query::label(value)
                                      : ui::Query::text(value);
  const ui::Point c = harness.find(q).center();
  std::cout << std::lround(c.x) << " " << std::lround(c.y) << "\n";
  return 0;
}

struct Connection {
  Display* display = XOpenDisplay(nullptr);
  ~Connection() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

// The window's top-left corner on the screen.
bool origin(Display* d, Window w, int& x, int& y) {
  Window child;
  return XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child) != 0;
}

void moveTo(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
  pause(15);
}

int drag(Display* d, Window w, int x1, int y1, int x2, int y2) {
  int ox = 0, oy = 0;
  if (!origin(d, w, ox, oy)) return 1;
  moveTo(d, ox + x1, oy + y1);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  pause(40);
  for (int i = 1; i <= 16; ++i) moveTo(d, ox + x1 + (x2 - x1) * i / 16, oy + y1 + (y2 - y1) * i / 16);
  pause(40);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  pause(40);
  return 0;
}

int closeWindow(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XSync(d, False);
  return 0;
}

int shot(Display* d, Window w, const std::string& file) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 1;
  XImage* image =
      XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  auto* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  cairo_surface_flush(s);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y));
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  XDestroyImage(image);
  return ok ? 0 : 1;
}

int rms(const std::string& file) {
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  if (f == nullptr) return 1;
  std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(f, samples.data(), info.frames);
  sf_close(f);
  double sum = 0;
  const auto n = static_cast<std::size_t>(got * info.channels);
  for (std::size_t i = 0; i < n; ++i) sum += double(samples[i]) * double(samples[i]);
  std::cout << (n > 0 ? std::sqrt(sum / double(n)) : 0.0) << "\n";
  return 0;
}

// Ten seconds of a quiet stereo tone at 48 kHz, as a take's WAV.
int tone(const std::string& file) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return 1;
  std::vector<float> frames(2 * 480000);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = 0.2f * std::sin(0.0573f * float((i / 2) % 10965));
  const bool ok = sf_writef_float(f, frames.data(), 480000) == 480000;
  return sf_close(f) == 0 && ok ? 0 : 1;
}

int seconds(const std::string& file) {
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  if (f == nullptr || info.samplerate <= 0) return 1;
  sf_close(f);
  std::cout << double(info.frames) / info.samplerate << "\n";
  return 0;
}

}  // namespace

// The JACK MIDI sender: note on at the start of every half second, note off 0.4 s later.
struct Sender {
  jack_port_t* port = nullptr;
  jack_nframes_t rate = 48000;
  std::uint64_t frame = 0;

  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Sender*>(arg);
    void* buffer = jack_port_get_buffer(self->port, frames);
    jack_midi_clear_buffer(buffer);
    if (jack_port_connected(self->port) == 0) return 0;
    const std::uint64_t period = self->rate / 2;
    for (jack_nframes_t i = 0; i < frames; ++i) {
      const std::uint64_t at = (self->frame + i) % period;
      const std::uint8_t note = 52;
      if (at == 0) {
        const std::uint8_t on[3] = {0x90, note, 110};
        jack_midi_event_write(buffer, i, on, 3);
      } else if (at == period * 4 / 5) {
        const std::uint8_t off[3] = {0x80, note, 0};
        jack_midi_event_write(buffer, i, off, 3);
      }
    }
    self->frame += frames;
    return 0;
  }
};

// The JACK MIDI chord: an E major chord struck once something listens, then held; each SIGUSR1 lets it go or
// strikes it again.
std::atomic<int> chordToggles{0};

struct Chord {
  jack_port_t* port = nullptr;
  bool struck = false;
  int toggles = 0;

  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Chord*>(arg);
    void* buffer = jack_port_get_buffer(self->port, frames);
    jack_midi_clear_buffer(buffer);
    if (jack_port_connected(self->port) == 0) return 0;
    const bool toggled = self->toggles != chordToggles.load();
    self->toggles = chordToggles.load();
    if (self->struck && !toggled) return 0;
    if (!self->struck && self->toggles % 2 != 0) return 0;
    for (const std::uint8_t note : {40, 47, 52, 56, 59, 64}) {
      const std::uint8_t message[3] = {std::uint8_t(self->struck ? 0x80 : 0x90), note, 110};
      jack_midi_event_write(buffer, 0, message, 3);
    }
    self->struck = !self->struck;
    return 0;
  }
};

// Opens a JACK client with a MIDI output "out" that `process` fills; null when there is no server.
jack_client_t* openSender(const std::string& client, jack_port_t*& port, JackProcessCallback process, void* arg) {
  jack_client_t* c = jack_client_open(client.c_str(), JackNoStartServer, nullptr);
  if (c == nullptr) {
    std::cerr << "play_probe: no JACK server\n";
    return nullptr;
  }
  port = jack_port_register(c, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (port == nullptr || jack_set_process_callback(c, process, arg) != 0 || jack_activate(c) != 0) {
    jack_client_close(c);
    return nullptr;
  }
  return c;
}

int chord(const std::string& client) {
  Chord chord;
  signal(SIGUSR1, [](int) { chordToggles.fetch_add(1); });
  if (openSender(client, chord.port, &Chord::process, &chord) == nullptr) return 1;
  while (true) pause(1000);
}

// The recorder of k72's output level, one peak per period with its frame time; the first period that began after
// the recorder acted, and the frame at which the watched port then let go of a note. Periods are the sound's own
// time: on a loaded machine they may run late and then catch up, so a moment on the wall clock is placed at the
// first period after it.
struct Fall {
  jack_client_t* client = nullptr;
  std::array<jack_port_t*, 2> ins{};
  jack_port_t* midi = nullptr;
  std::vector<std::pair<jack_nframes_t, float>> peaks;  // made up front: the process callback only fills it
  std::atomic<std::size_t> count{0};
  std::atomic<bool> acted{false};
  std::atomic<bool> actedSeen{false};
  std::atomic<jack_nframes_t> actedAt{0};
  std::atomic<bool> letGo{false};
  std::atomic<jack_nframes_t> letGoAt{0};

  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Fall*>(arg);
    if (self->acted.load() && !self->actedSeen.exchange(true)) self->actedAt.store(jack_last_frame_time(self->client));
    float peak = 0;
    for (jack_port_t* port : self->ins) {
      const auto* in = static_cast<const float*>(jack_port_get_buffer(port, frames));
      for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::abs(in[i]));
    }
    void* events = jack_port_get_buffer(self->midi, frames);
    jack_midi_event_t e;
    for (std::uint32_t i = 0; i < jack_midi_get_event_count(events); ++i)
      if (self->acted.load() && jack_midi_event_get(&e, events, i) == 0 && e.size > 0 &&
          (e.buffer[0] & 0xF0) == 0x80 && !self->letGo.exchange(true))
        self->letGoAt.store(jack_last_frame_time(self->client) + e.time);
    const std::size_t n = self->count.load();
    if (n < self->peaks.size()) {
      self->peaks[n] = {jack_last_frame_time(self->client), peak};
      self->count.store(n + 1);
    }
    return 0;
  }
  // The loudest peak of the periods recorded in the last `frames` frames.
  float recentLevel(double frames, double period) const {
    const std::size_t n = count.load();
    const std::size_t periods = static_cast<std::size_t>(frames / period);
    float level = 0;
    for (std::size_t i = n > periods ? n - periods : 0; i < n; ++i) level = std::max(level, peaks[i].second);
    return level;
  }
};

constexpr double kSoundedFor = 0.2;   // seconds of sound the chord must have made before the recorder acts
constexpr double kSoundWithin = 5.0;  // seconds the recorder waits for that sound

int fall(const std::string& watched, double seconds, double db, pid_t pid, int sig) {
  Fall f;
  f.client = jack_client_open("fall", JackNoStartServer, nullptr);
  if (f.client == nullptr) return 1;
  const double rate = jack_get_sample_rate(f.client);
  const double period = jack_get_buffer_size(f.client);
  f.peaks.resize(static_cast<std::size_t>((kSoundWithin + seconds) * rate / period) + 1);
  f.ins = {jack_port_register(f.client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0),
           jack_port_register(f.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0)};
  f.midi = jack_port_register(f.client, "midi", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (f.ins[0] == nullptr || f.ins[1] == nullptr || f.midi == nullptr ||
      jack_set_process_callback(f.client, &Fall::process, &f) != 0 || jack_activate(f.client) != 0 ||
      jack_connect(f.client, "k72:outport 0", "fall:in_1") != 0 ||
      jack_connect(f.client, "k72:outport 1", "fall:in_2") != 0 ||
      jack_connect(f.client, watched.c_str(), "fall:midi") != 0) {
    std::cerr << "play_probe: cannot record k72's outputs\n";
    return 1;
  }
  std::cout << "recording" << std::endl;
  // Acts once the chord has sounded for a while: the first period after the signal is where the fall is measured
  // from, unless the port then lets go of a note, which is measured from the frame it reaches the graph.
  const std::size_t sounded = static_cast<std::size_t>(kSoundedFor * rate / period) + 1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSoundWithin);
  while ((f.count.load() < sounded || f.recentLevel(kSoundedFor * rate, period) < 0.01f) &&
         std::chrono::steady_clock::now() < until)
    pause(10);
  const float before = f.recentLevel(kSoundedFor * rate, period);
  f.acted.store(true);
  kill(pid, sig);
  const std::size_t end = std::min(f.peaks.size(), f.count.load() + static_cast<std::size_t>(seconds * rate / period));
  while (f.count.load() < end) pause(20);
  jack_deactivate(f.client);
  jack_client_close(f.client);
  // The fall ends where the first period begins from which on every period stays `db` below the level before.
  const jack_nframes_t lost = f.letGo.load() ? f.letGoAt.load() : f.actedAt.load();
  const std::size_t recorded = f.count.load();
  const auto since = [&](std::size_t i) { return static_cast<std::int32_t>(f.peaks[i].first - lost); };  // wraps
  const float threshold = before * std::pow(10.0f, -static_cast<float>(db) / 20.0f);
  std::int32_t quiet = 0;  // frames from the loss to the start of the quiet that lasts
  for (std::size_t i = 0; i < recorded; ++i)
    if (since(i) >= 0 && f.peaks[i].second >= threshold) quiet = i + 1 < recorded ? since(i + 1) : -1;
  const double fell = quiet < 0 ? -1.0 : quiet / rate;
  std::cout << "level " << before << " fall " << fell << (f.letGo.load() ? " from the let-go" : " from the signal")
            << "\n";
  return 0;
}

int green(const std::string& file) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return 1;
  }
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int count = 0;
  for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
      const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (std::abs(r - 92) <= 12 && std::abs(g - 204) <= 12 && std::abs(b - 120) <= 12) ++count;
    }
  cairo_surface_destroy(s);
  std::cout << count << "\n";
  return 0;
}

int notes(const std::string& client, double seconds) {
  jack_client_t* c = jack_client_open(client.c_str(), JackNoStartServer, nullptr);
  if (c == nullptr) {
    std::cerr << "play_probe: no JACK server\n";
    return 1;
  }
  Sender sender;
  sender.rate = jack_get_sample_rate(c);
  sender.port = jack_port_register(c, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (sender.port == nullptr || jack_set_process_callback(c, &Sender::process, &sender) != 0 || jack_activate(c) != 0) {
    jack_client_close(c);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  jack_deactivate(c);
  jack_client_close(c);
  return 0;
}

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.empty()) return usage();
  if (a[0] == "where" && a.size() >= 5) {
    const std::vector<std::string> taps(a.begin() + 3, a.end() - 2);
    return where(std::stod(a[1]), std::stod(a[2]), taps, a[a.size() - 2], a.back());
  }
  if (a[0] == "rms" && a.size() == 2) return rms(a[1]);
  if (a[0] == "seconds" && a.size() == 2) return seconds(a[1]);
  if (a[0] == "tone" && a.size() == 2) return tone(a[1]);
  if (a[0] == "notes" && a.size() == 3) return notes(a[1], std::stod(a[2]));
  if (a[0] == "chord" && a.size() == 2) return chord(a[1]);
  if (a[0] == "fall" && a.size() == 6)
    return fall(a[1], std::stod(a[2]), std::stod(a[3]), std::stoi(a[4]), a[5] == "KILL" ? SIGKILL : SIGUSR1);
  if (a[0] == "green" && a.size() == 2) return green(a[1]);
  if (a.size() < 2) return usage();
  Connection c;
  if (c.display == nullptr) {
    std::cerr << "play_probe: no display\n";
    return 1;
  }
  const auto w = static_cast<Window>(std::stoul(a[1], nullptr, 16));
  if (a[0] == "drag" && a.size() == 6)
    return drag(c.display, w, std::stoi(a[2]), std::stoi(a[3]), std::stoi(a[4]), std::stoi(a[5]));
  if (a[0] == "click" && a.size() == 4)
    return drag(c.display, w, std::stoi(a[2]), std::stoi(a[3]), std::stoi(a[2]), std::stoi(a[3]));
  if (a[0] == "close") return closeWindow(c.display, w);
  if (a[0] == "shot" && a.size() == 3) return shot(c.display, w, a[2]);
  if (a[0] == "hide" || a[0] == "show") {
    if (a[0] == "hide")
      XUnmapWindow(c.display, w);
    else
      XMapWindow(c.display, w);
    XSync(c.display, False);
    return 0;
  }
  return usage();
}

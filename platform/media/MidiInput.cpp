// RtMidi input: RtMidi's own thread calls back with each message; the message is copied into the queue. A JACK
// source is watched by a client of ours that owns no port.
#include "platform/media/MidiInput.h"

#include "platform/foundation/Text.h"
#include "platform/media/JackStream.h"
#include "platform/media/QuietStderr.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

namespace media {

// Watches one JACK MIDI source from a client of its own: JACK calls back on that client's notification thread
// when ports come and go or connections change. What each call says decides whether the source still feeds the
// input: the graph's connections as a client reads them change only at the server's next cycle, later than the
// call, so a look at them from the call (or soon after it) can miss a drop. A loss is counted there and then,
// so the audio thread lets go in its next block, and the owner's handler is told. The watch and its client are
// never destroyed: the player leaves its JACK clients for the process's end to close (a close could wait on a
// server that is going away), and JACK may call back until then.
class JackSourceWatch {
 public:
  // Opens the watch's client and reads the source's connections as they are before the input connects.
  static JackSourceWatch* begin(const std::string& clientName, const std::string& source) {
    jack_client_t* client = nullptr;
    try {
      JackPatience patience;  // a server that refuses the client for a moment is asked again
      do {
        client = jack_client_open((clientName + " watch").c_str(), JackNoStartServer, nullptr);
      } while (client == nullptr && patience.again());
    } catch (const AudioDeviceError&) {
    }
    if (client == nullptr) return nullptr;
    auto* watch = new JackSourceWatch(client, source);
    watch->before_ = watch->connections();
    return watch;
  }

  // Once the input has connected: the input's port is the source's one new connection, which shows from the
  // server's next cycle on (waited for up to 2 s). False when it cannot be told apart or JACK refuses the
  // callbacks; the watch then stays silent.
  bool start() {
    std::vector<std::string> added;
    for (int tries = 0; added.empty() && tries < 400; ++tries) {
      if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (const std::string& name : connections())
        if (std::find(before_.begin(), before_.end(), name) == before_.end()) added.push_back(name);
    }
    if (added.size() != 1) return false;
    input_ = added.front();
    return jack_set_port_registration_callback(client_, &JackSourceWatch::registered, this) == 0 &&
           jack_set_port_connect_callback(client_, &JackSourceWatch::connected, this) == 0 &&
           (jack_on_shutdown(client_, &JackSourceWatch::shutdown, this), jack_activate(client_) == 0);
  }

  // How many times the source stopped feeding the input.
  std::uint32_t losses() const { return losses_.load(std::memory_order_acquire); }
  // Whether the source feeds the input, as the calls have told so far.
  bool feeding() const { return feeding_.load(std::memory_order_acquire); }
  // Connects the source to the input again if it appeared again since the input last connected to it.
  bool relink() {
    if (serverGone_.load()) return false;
    const std::uint32_t arrivals = arrivals_.load();
    if (arrivals == linkedArrivals_ || jack_port_by_name(client_, source_.c_str()) == nullptr) return false;
    const int result = jack_connect(client_, source_.c_str(), input_.c_str());
    if (result != 0 && result != EEXIST) return false;
    linkedArrivals_ = arrivals;
    feeding_.store(true, std::memory_order_release);
    return true;
  }
  void setHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

 private:
  JackSourceWatch(jack_client_t* client, std::string source) : client_(client), source_(std::move(source)) {}

  std::vector<std::string> connections() const {
    std::vector<std::string> names;
    jack_port_t* source = jack_port_by_name(client_, source_.c_str());
    if (source == nullptr) return names;
    if (const char** list = jack_port_get_all_connections(client_, source)) {
      for (const char** n = list; *n != nullptr; ++n) names.emplace_back(*n);
      jack_free(list);
    }
    return names;
  }
  std::string portName(jack_port_id_t id) const {
    jack_port_t* port = jack_port_by_id(client_, id);
    const char* name = port != nullptr ? jack_port_name(port) : nullptr;
    return name != nullptr ? name : std::string();
  }

  // The source no longer feeds the input: counted once, until it feeds it again. A server that went says
  // nothing about the source.
  void lost() {
    if (!serverGone_.load() && feeding_.exchange(false, std::memory_order_acq_rel))
      losses_.fetch_add(1, std::memory_order_acq_rel);
  }
  void changed() {
    std::lock_guard lock(mutex_);
    if (handler_) handler_();
  }
  // A port under the source's name that appears is a new one, not connected to the input: the old one went (its
  // going may not have been told yet). A port that goes takes the source with it when no port has its name.
  static void registered(jack_port_id_t id, int registering, void* user) {
    auto* self = static_cast<JackSourceWatch*>(user);
    if (registering != 0 && self->portName(id) == self->source_) {
      self->lost();
      self->arrivals_.fetch_add(1);
    } else if (registering == 0 && jack_port_by_name(self->client_, self->source_.c_str()) == nullptr) {
      self->lost();
    }
    self->changed();
  }
  static void connected(jack_port_id_t a, jack_port_id_t b, int connect, void* user) {
    auto* self = static_cast<JackSourceWatch*>(user);
    const std::string first = self->portName(a), second = self->portName(b);
    if ((first == self->source_ && second == self->input_) || (first == self->input_ && second == self->source_)) {
      if (connect != 0)
        self->feeding_.store(true, std::memory_order_release);
      else
        self->lost();
    }
    self->changed();
  }
  static void shutdown(void* user) { static_cast<JackSourceWatch*>(user)->serverGone_.store(true); }

  jack_client_t* client_;
  std::string source_;            // the source's full port name
  std::string input_;             // the input's port, as RtMidi registered it
  std::vector<std::string> before_;
  std::atomic<bool> feeding_{true};
  std::atomic<std::uint32_t> losses_{0};
  std::atomic<bool> serverGone_{false};
  std::atomic<std::uint32_t> arrivals_{0};  // times the source's port was registered since the watch began
  std::uint32_t linkedArrivals_ = 0;        // main thread: the arrivals counted when the input last connected
  std::mutex mutex_;
  std::function<void()> handler_;
};

// Where RtMidi's thread delivers an input's messages. A JACK input's RtMidi client is never closed (a close can
// wait for good on a server that is going away), so its thread may call back after the input is gone: it then
// finds no input here. A JACK input's sink is never destroyed; an ALSA input's goes with its closed port.
struct MidiSink {
  explicit MidiSink(MidiInput* to) : input(to) {}
  std::atomic<MidiInput*> input;
  std::atomic<bool> delivering{false};  // RtMidi's thread is inside a delivery

  // Once this returns, no delivery reaches the input. The thread says it delivers before it reads `input`, and
  // this reads `delivering` after clearing it. A delivery is short; one that never ends is a thread that was
  // ended in the middle of it.
  void detach() {
    input.store(nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (delivering.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  }
};

namespace {

// RtMidi's messages, without the trailing full stop, fit inside one of our lines.
std::string reason(const RtMidiError& e) {
  std::string text = e.getMessage();
  while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The MIDI systems the player reads, in the order their ports are listed.
struct System {
  RtMidi::Api api;
  const char* name;
};
constexpr System kSystems[] = {{RtMidi::LINUX_ALSA, "ALSA"}, {RtMidi::UNIX_JACK, "JACK"}};

// One client per reachable system with its ports; why the others could not be reached in `why`.
struct Clients {
  std::vector<std::unique_ptr<RtMidiIn>> ins;  // null where the system cannot be reached
  std::vector<MidiPort> ports;
  std::vector<std::pair<std::size_t, unsigned>> where;  // per port: its system and its number there
  std::string why;
};

Clients reach(const std::string& clientName) {
  // RtMidi takes a JACK server that refuses its client for no server; it tries its client again at every count, so
  // the count is asked again while the server refuses for a moment (as while it removes a quitting program's).
  Clients c;
  for (std::size_t s = 0; s < std::size(kSystems); ++s) {
    std::unique_ptr<RtMidiIn> in;
    try {
      in = std::make_unique<RtMidiIn>(kSystems[s].api, clientName, static_cast<unsigned>(MidiInput::kQueueSize));
      // RtMidi's JACK client looks for the server only when asked for ports, and only warns when there is none:
      // a warning while counting means the system is out of reach.
      std::string warning;
      in->setErrorCallback(
          [](RtMidiError::Type, const std::string& text, void* user) { *static_cast<std::string*>(user) = text; },
          &warning);
      unsigned count = in->getPortCount();
      try {
        for (JackPatience patience; kSystems[s].api == RtMidi::UNIX_JACK && count == 0 && !warning.empty() &&
                                    patience.again();) {
          warning.clear();
          count = in->getPortCount();
        }
      } catch (const AudioDeviceError& refused) {
        warning = refused.what();
      }
      for (unsigned i = 0; i < count; ++i) {
        c.ports.push_back(MidiPort{in->getPortName(i), kSystems[s].name});
        c.where.emplace_back(s, i);
      }
      in->setErrorCallback(nullptr, nullptr);
      if (count == 0 && !warning.empty()) throw RtMidiError(warning);
    } catch (const RtMidiError& e) {
      c.why += (c.why.empty() ? "" : "; ") + std::string(kSystems[s].name) + ": " + reason(e);
      in.reset();
    }
    c.ins.push_back(std::move(in));
  }
  return c;
}

}  // namespace

std::vector<MidiPort> MidiInput::list() {
  QuietStderr quiet;
  return reach("k72 list").ports;
}

int MidiInput::choosePort(const std::vector<MidiPort>& ports, const std::string& wanted) {
  if (wanted.empty()) return ports.empty() ? -1 : 0;
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (ports[i].name == wanted) return static_cast<int>(i);
  // A number is the list's number: one past the list names no port, even when some name holds its digits.
  unsigned number = 0;
  const auto [end, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), number);
  if (ec == std::errc() && end == wanted.data() + wanted.size())
    return number < ports.size() ? static_cast<int>(number) : -1;
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (fnd::asciiLowercased(ports[i].name).find(fnd::asciiLowercased(wanted)) != std::string::npos)
      return static_cast<int>(i);
  return -1;
}

std::unique_ptr<MidiInput> MidiInput::open(const std::string& port, const std::string& clientName) {
  QuietStderr quiet;
  Clients clients = reach(clientName);
  const bool reached =
      std::any_of(clients.ins.begin(), clients.ins.end(), [](const auto& in) { return in != nullptr; });
  if (!reached) throw MidiError("MIDI cannot be reached (" + clients.why + ")");
  const int index = choosePort(clients.ports, port);
  if (index < 0) {
    unsigned number = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    const bool numbered = !port.empty() && ec == std::errc() && end == port.data() + port.size();
    throw MidiError(port.empty() ? "no MIDI input port"
                    : numbered   ? "no MIDI input port number " + port + " (there are " +
                                     std::to_string(clients.ports.size()) + ")"
                               : "no MIDI input port called '" + port + "'");
  }
  const MidiPort& chosen = clients.ports[static_cast<std::size_t>(index)];
  const auto [system, number] = clients.where[static_cast<std::size_t>(index)];
  auto input = std::make_unique<MidiInput>(chosen.name + " (" + chosen.api + ")");
  std::unique_ptr<RtMidiIn>& in = clients.ins[system];
  JackSourceWatch* watch = chosen.api == "JACK" ? JackSourceWatch::begin(clientName, chosen.name) : nullptr;
  input->jack_ = chosen.api == "JACK";
  input->sink_ = new MidiSink(input.get());
  try {
    in->ignoreTypes(true, true, true);  // system exclusive, timing and active sensing
    in->setCallback(&MidiInput::callback, input->sink_);
    in->openPort(number, clientName + " in");
  } catch (const RtMidiError& e) {
    input->in_ = std::move(in);  // the destructor lets it go as any input's
    throw MidiError("cannot open the MIDI port " + input->portName_ + " (" + reason(e) + ")");
  }
  input->in_ = std::move(in);
  if (watch != nullptr && watch->start()) input->watch_ = watch;
  return input;
}

MidiInput::MidiInput(std::string portName) : portName_(std::move(portName)) {}

MidiInput::SourceChange MidiInput::watchSource() {
  if (watch_ == nullptr) return SourceChange::none;
  if (feeding_) {
    const std::uint32_t losses = watch_->losses();
    if (losses == seenLosses_) return SourceChange::none;
    seenLosses_ = losses;
    feeding_ = false;
    return SourceChange::went;
  }
  if (!watch_->feeding() && !watch_->relink()) return SourceChange::none;
  feeding_ = true;
  return SourceChange::back;
}

std::uint32_t MidiInput::losses() const {
  return losses_.load(std::memory_order_relaxed) + (watch_ != nullptr ? watch_->losses() : 0);
}

void MidiInput::setWatchHandler(std::function<void()> handler) {
  if (watch_ != nullptr) watch_->setHandler(std::move(handler));
}

MidiInput::~MidiInput() {
  setWatchHandler(nullptr);
  if (sink_ != nullptr) sink_->detach();
  if (jack_) {
    // RtMidi closes its JACK client when it is destroyed, and a close waits on the server, which may be going
    // away this very moment: the client, its port and the sink stay for the process's end, and deliver nowhere.
    static_cast<void>(in_.release());
    return;
  }
  if (in_) {
    try {
      in_->cancelCallback();
      in_->closePort();
    } catch (const RtMidiError&) {
    }
  }
  in_.reset();
  delete sink_;
}

std::int64_t MidiInput::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::uint32_t MidiInput::frameOffset(std::int64_t messageNanos, std::int64_t blockEndNanos, std::uint32_t frames,
                                     double rate) {
  if (frames == 0) return 0;
  if (!(rate > 0) || !std::isfinite(rate)) return 0;
  const double blockSeconds = frames / rate;
  const double age = static_cast<double>(blockEndNanos - messageNanos) * 1e-9;  // how long before the block's end
  // The message arrived `age` seconds before this block's end: it plays that far before the end of the block.
  const double frame = (blockSeconds - age) * rate;
  if (!(frame > 0)) return 0;
  if (frame >= frames - 1) return frames - 1;
  return static_cast<std::uint32_t>(frame);
}

void MidiInput::receive(const std::uint8_t* bytes, std::size_t size, std::int64_t nanos) {
  if (size == 0 || size > 3) return;
  MidiMessage m;
  m.nanos = nanos;
  m.length = static_cast<std::uint8_t>(size);
  std::copy_n(bytes, size, m.data.begin());
  if (!queue_.push(m)) ++dropped_;
}

void MidiInput::callback(double, std::vector<unsigned char>* message, void* user) {
  auto* sink = static_cast<MidiSink*>(user);
  sink->delivering.store(true);
  MidiInput* input = sink->input.load();
  if (input != nullptr && message != nullptr) input->receive(message->data(), message->size(), now());
  sink->delivering.store(false);
}

}  // namespace media

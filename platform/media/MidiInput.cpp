// RtMidi input: RtMidi's own thread calls back with each message; the message is copied into the queue.
#include "platform/media/MidiInput.h"

#include "platform/media/QuietStderr.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>

namespace media {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// RtMidi's messages, without the trailing full stop, fit inside one of our lines.
std::string reason(const RtMidiError& e) {
  std::string text = e.getMessage();
  while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::vector<std::string> portsOf(RtMidiIn& in) {
  std::vector<std::string> names;
  const unsigned count = in.getPortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(in.getPortName(i));
  return names;
}

}  // namespace

std::vector<std::string> MidiInput::list() {
  QuietStderr quiet;
  try {
    RtMidiIn in(RtMidi::UNSPECIFIED, "k72 list");
    return portsOf(in);
  } catch (const RtMidiError&) {
    return {};
  }
}

std::unique_ptr<MidiInput> MidiInput::open(const std::string& port, const std::string& clientName) {
  QuietStderr quiet;
  std::unique_ptr<RtMidiIn> in;
  try {
    in = std::make_unique<RtMidiIn>(RtMidi::UNSPECIFIED, clientName, static_cast<unsigned>(kQueueSize));
  } catch (const RtMidiError& e) {
    throw MidiError("MIDI cannot be reached (" + reason(e) + ")");
  }
  const auto names = portsOf(*in);
  int index = -1;
  if (port.empty()) {
    if (!names.empty()) index = 0;
  } else {
    for (std::size_t i = 0; i < names.size() && index < 0; ++i)
      if (names[i] == port) index = static_cast<int>(i);
    unsigned number = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (index < 0 && ec == std::errc() && end == port.data() + port.size() && number < names.size())
      index = static_cast<int>(number);
    for (std::size_t i = 0; i < names.size() && index < 0; ++i)
      if (lower(names[i]).find(lower(port)) != std::string::npos) index = static_cast<int>(i);
  }
  if (index < 0) throw MidiError(port.empty() ? "no MIDI input port" : "no MIDI input port called '" + port + "'");
  auto input = std::make_unique<MidiInput>(names[static_cast<std::size_t>(index)]);
  try {
    in->ignoreTypes(true, true, true);  // system exclusive, timing and active sensing
    in->setCallback(&MidiInput::callback, input.get());
    in->openPort(static_cast<unsigned>(index), clientName + " in");
  } catch (const RtMidiError& e) {
    throw MidiError("cannot open the MIDI port " + input->portName_ + " (" + reason(e) + ")");
  }
  input->in_ = std::move(in);
  return input;
}

MidiInput::MidiInput(std::string portName) : portName_(std::move(portName)) {}

MidiInput::~MidiInput() {
  if (!in_) return;
  try {
    in_->cancelCallback();
    in_->closePort();
  } catch (const RtMidiError&) {
  }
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
  if (message == nullptr) return;
  static_cast<MidiInput*>(user)->receive(message->data(), message->size(), now());
}

}  // namespace media

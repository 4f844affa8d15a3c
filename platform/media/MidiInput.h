// MIDI in for the standalone player through RtMidi, from the ALSA sequencer and from JACK MIDI (either may be
// out of reach): the first input port or a named one; each short message is stamped with its arrival time and
// queued, without locks, for the audio thread. A JACK source is watched: its going and coming back are told.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/media/SpscRing.h"

class RtMidiIn;

namespace media {

class JackSourceWatch;
struct MidiSink;

struct MidiMessage {
  std::int64_t nanos = 0;   // arrival, on the steady clock
  std::uint8_t length = 0;  // 1 to 3
  std::array<std::uint8_t, 3> data{};
};

// An input port and the MIDI system it belongs to ("ALSA" or "JACK").
struct MidiPort {
  std::string name;
  std::string api;
  bool operator==(const MidiPort&) const = default;
};

class MidiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MidiInput {
 public:
  static constexpr std::size_t kQueueSize = 4096;

  // The input ports of the ALSA sequencer, then those of JACK MIDI; empty when there are none or neither can
  // be reached.
  static std::vector<MidiPort> list();
  // Opens `port` (an exact name, a part of one, or the list's number; empty: the first port) of either system
  // and starts queueing. Throws MidiError when neither can be reached or no port fits.
  static std::unique_ptr<MidiInput> open(const std::string& port, const std::string& clientName = "k72");
  ~MidiInput();
  MidiInput(const MidiInput&) = delete;
  MidiInput& operator=(const MidiInput&) = delete;

  // The port's name, with its system: "sender:out (JACK)".
  const std::string& portName() const { return portName_; }
  // Audio thread: the oldest queued message without taking it, or null.
  const MidiMessage* peek() const { return queue_.peek(); }
  // Audio thread: takes the oldest queued message.
  bool pop(MidiMessage& out) { return queue_.pop(out); }
  // Messages lost because the audio thread did not take them in time.
  std::uint64_t dropped() const { return dropped_; }
  // Audio thread: how many times the source went away; a new count means that what it held must be let go. A
  // JACK source's watch counts a loss as soon as JACK tells it, without waiting for watchSource.
  std::uint32_t losses() const;

  // What became of the source since the last look.
  enum class SourceChange { none, went, back };
  // Main thread: looks at the source when something may have changed (see setWatchHandler). A source that no
  // longer feeds this input (gone, or its connection dropped) is told once; a source that appears again under
  // its name is taken again, as is one connected again by hand.
  SourceChange watchSource();
  // Called on another thread when the source may have changed: the owner's cue to call watchSource on its
  // own thread. Null stops the calls; it is safe to set while they come.
  void setWatchHandler(std::function<void()> handler);
  // Counts a loss of the source as the watch does (for tests).
  void sourceWent() { losses_.fetch_add(1, std::memory_order_relaxed); }

  // The frame a message takes in a block of `frames` frames at `rate` that ends at `blockEndNanos`: its
  // arrival time shifted by one block, so events keep their spacing; clamped to 0 … frames − 1.
  static std::uint32_t frameOffset(std::int64_t messageNanos, std::int64_t blockEndNanos, std::uint32_t frames,
                                   double rate);
  // The steady clock in nanoseconds, as messages are stamped.
  static std::int64_t now();

  // The index in `ports` that `wanted` names (see open), or -1.
  static int choosePort(const std::vector<MidiPort>& ports, const std::string& wanted);

  // Queues one message as the device thread does (also for tests). Longer messages are not queued.
  void receive(const std::uint8_t* bytes, std::size_t size, std::int64_t nanos);
  explicit MidiInput(std::string portName);

 private:
  static void callback(double delta, std::vector<unsigned char>* message, void* user);

  std::unique_ptr<RtMidiIn> in_;
  bool jack_ = false;           // the port is JACK's: its client is left for the process's end to close
  MidiSink* sink_ = nullptr;    // where RtMidi's thread delivers; a JACK input's outlives the input
  std::string portName_;
  SpscRing<MidiMessage> queue_{kQueueSize};
  std::uint64_t dropped_ = 0;  // written by the device thread only
  std::atomic<std::uint32_t> losses_{0};
  JackSourceWatch* watch_ = nullptr;  // a JACK source's watch; it lives to the process's end, as its client
  bool feeding_ = true;               // main thread: the source fed this input at the last look
  std::uint32_t seenLosses_ = 0;      // main thread: the watch's losses told so far
};

}  // namespace media

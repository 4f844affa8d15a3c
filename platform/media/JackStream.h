// The player's stream on a JACK server, through a JACK client of its own: ports "outport N" and "inport N" joined
// to the first ports of a JACK device (a client with audio ports, such as "system").
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/AudioDevice.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace media {

// A JACK server still removing the clients of a program that just quit may refuse new ones for a moment; the
// player asks again every few hundredths of a second, for a few seconds in all, before it says the server refuses.
inline constexpr auto kJackRefusalPatience = std::chrono::seconds(3);
inline constexpr auto kJackRefusalPause = std::chrono::milliseconds(20);

// Decides, each time a JACK step fails (RtAudio and RtMidi take any refusal of their clients for no server),
// whether to try it again: libjack's own status tells a running server that refused (asked again after a short
// pause) from no server at all. A server that still refuses when the patience is spent is an error that says so.
class JackPatience {
 public:
  // False when no server answers, or when the server takes clients of ours and the step has failed often enough
  // (the refusal may have just ended, or the step failed for a reason of its own). Throws AudioDeviceError
  // (refused) when the server refuses for good.
  bool again();

 private:
  std::optional<std::chrono::steady_clock::time_point> since_;  // when the first failure was seen
  int retriesWhileTaken_ = 0;
};

// The client is never deactivated or closed from here, and a stream is never destroyed: when a server goes away,
// libjack's close waits on it (for good, at times) and ends the client's threads wherever they are, even in the
// middle of a write to stderr or inside the renderer. So the server going away only marks the stream failed, and
// a stream that stops plays silence until the process ends, which closes the client.
class JackStream {
 public:
  // Opens the client `clientName` (JACK adds a number when the name is taken) with `outputs` and `inputs` ports
  // (at most two each) for the device `device`; not yet running. A server that refuses the client is asked again
  // with patience. Throws AudioDeviceError.
  static JackStream& open(const std::string& clientName, const std::string& device, unsigned outputs, unsigned inputs,
                          AudioRenderer& renderer);
  JackStream(const JackStream&) = delete;
  JackStream& operator=(const JackStream&) = delete;

  // Runs the client and joins its ports to the device's first ports. Throws AudioDeviceError.
  void start();
  // Once it returns, the renderer is not called again (within a second, whatever the server does meanwhile);
  // the ports play silence from then on. Safe to call twice.
  void stop();
  // The server went away or shut the client down.
  bool failed() const { return gone_.load(); }

  unsigned sampleRate() const { return rate_; }
  unsigned frames() const { return frames_; }
  // Seconds the device's ports add on the way in and out, as the server reports them.
  double latencySeconds() const { return latency_; }

 private:
  JackStream() = default;
  static int process(unsigned frames, void* user);
  static void shutdown(void* user);

  jack_client_t* client_ = nullptr;
  std::string device_;
  AudioRenderer* renderer_ = nullptr;
  jack_port_t* outs_[2] = {};
  jack_port_t* ins_[2] = {};
  unsigned outCount_ = 0, inCount_ = 0, rate_ = 0, frames_ = 0;
  double latency_ = 0;
  std::atomic<bool> gone_{false};       // the server went away
  std::atomic<bool> ending_{false};     // stop() asked for the end: no render from then on
  std::atomic<bool> rendering_{false};  // the process call is inside the renderer
};

}  // namespace media

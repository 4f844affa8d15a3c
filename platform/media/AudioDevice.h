// The audio device of the standalone player: JACK when a server runs (a client of our own), else ALSA through
// RtAudio, which lists the devices of both; duplex for an effect, output only for an instrument; clear,
// classified failures.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class RtAudio;

namespace media {

class JackStream;

// What the device's callback runs, on the device's real-time thread: `inputs` holds `inChannels` channels
// (none for output-only streams), `outputs` `outChannels`, each of `frames` samples, any count per call.
class AudioRenderer {
 public:
  virtual ~AudioRenderer() = default;
  virtual void render(const float* const* inputs, unsigned inChannels, float* const* outputs, unsigned outChannels,
                      unsigned frames) = 0;
};

struct AudioDeviceInfo {
  unsigned id = 0;  // RtAudio's index in its API's list
  std::string name;
  unsigned inputs = 0;
  unsigned outputs = 0;
  std::vector<unsigned> rates;  // the rates the device takes (JACK: the server's one)
  unsigned preferredRate = 0;
  bool defaultOutput = false;
};

// A failure with its kind, so the caller can say what to do about it. `refused`: a JACK server runs but would not
// take a client of ours for as long as the player waits.
class AudioDeviceError : public std::runtime_error {
 public:
  enum class Kind { noDevice, busy, rateRefused, refused, other };
  AudioDeviceError(Kind k, const std::string& what) : std::runtime_error(what), kind(k) {}
  const Kind kind;
};

class AudioDevice {
 public:
  struct Options {
    std::string device;     // empty: the default device; else an exact name, a part of one, or the list's number
    unsigned rate = 0;      // 0: the device's own rate (JACK: the server's)
    unsigned frames = 256;  // frames per callback asked for (JACK uses the server's period)
    bool duplex = true;     // read the device's first inputs (up to two) as well
    std::string clientName = "k72";  // the JACK client's name
  };

  // The API the player uses now: JACK when a server runs, else ALSA. Empty list when neither has devices. A JACK
  // server that refuses new clients for a moment (as while it still removes those of a program that just quit)
  // is waited for, a few seconds at most; it is never taken for no server.
  static std::string apiName();
  static std::vector<AudioDeviceInfo> list();

  // Opens the stream (not started), waiting out a JACK server's refusals as above. Throws AudioDeviceError.
  // `renderer` must outlive the device.
  static std::unique_ptr<AudioDevice> open(const Options& options, AudioRenderer& renderer);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Throws AudioDeviceError when the stream will not run.
  void start();
  // Ends the stream for good, nothing drained, within a second whatever its server does meanwhile; once it
  // returns the renderer is not called again. Safe to call twice. A JACK stream is a client of our own
  // (JackStream), never closed from here: it plays silence until the process ends.
  void stop();
  // The device's callback stopped by itself (its server went away or it reported an error).
  bool failed() const;

  unsigned sampleRate() const { return rate_; }
  unsigned frames() const { return frames_; }
  unsigned inputChannels() const { return inChannels_; }
  const std::string& deviceName() const { return deviceName_; }
  const std::string& api() const { return api_; }
  // Seconds between a sample entering the device and leaving it, as far as RtAudio knows.
  double latencySeconds() const;

 private:
  AudioDevice() = default;
  static int callback(void* output, void* input, unsigned frames, double time, unsigned status, void* user);

  std::unique_ptr<RtAudio> rt_;  // ALSA's stream
  JackStream* jack_ = nullptr;   // JACK's stream, which lives to the process's end
  AudioRenderer* renderer_ = nullptr;
  unsigned rate_ = 0, frames_ = 0, inChannels_ = 0, outChannels_ = 0;
  std::string deviceName_, api_;
  std::atomic<bool> ending_{false};     // stop() asked for the end: the callback no longer renders
  std::atomic<bool> rendering_{false};  // the callback is inside the renderer
};

// Picks a device from the list for `wanted` (see Options::device); -1 when none fits. `needInputs` skips
// devices without inputs for the default choice.
int chooseDevice(const std::vector<AudioDeviceInfo>& devices, const std::string& wanted, bool needInputs);

}  // namespace media

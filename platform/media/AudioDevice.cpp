// The player's audio device through RtAudio. RtAudio hands planar buffers (one array per channel) to the
// callback, which passes them on as channel pointers; a mono input is offered as both channels.
#include "platform/media/AudioDevice.h"

#include "platform/foundation/Text.h"
#include "platform/media/QuietStderr.h"

#include <jack/jack.h>
#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>

namespace media {

namespace {

constexpr unsigned kMaxChannels = 2;

using Clock = std::chrono::steady_clock;

// A JACK server still removing the clients of a program that just quit may refuse new ones for a moment: a step
// refused is tried again every few hundredths of a second, for a few seconds in all, before the server is said to
// refuse.
constexpr auto kRefusalPatience = std::chrono::seconds(3);
constexpr auto kRefusalPause = std::chrono::milliseconds(20);
// A step that failed while the server took our own client is tried again this many times at most: the refusal that
// failed it may have just ended, or the step failed for a reason of its own.
constexpr int kRetriesWhileTaken = 3;

// What a JACK server says when a client of ours asks in.
enum class JackAnswer { none, refused, taken };

// RtAudio opens a client of its own for every question and takes any failure to mean no server. libjack's status
// tells the two apart: JackServerFailed when nothing answered, JackServerError when a running server refused.
JackAnswer askJack() {
  QuietStderr quiet;
  jack_status_t status{};
  jack_client_t* client = jack_client_open("k72 probe", JackNoStartServer, &status);
  if (client == nullptr) return (status & JackServerFailed) != 0 ? JackAnswer::none : JackAnswer::refused;
  jack_client_close(client);
  return JackAnswer::taken;
}

// Decides, each time a JACK step fails, whether to try it again: yes while a running server refuses, after a
// short pause; a server that still refuses when the patience is spent is an error that says so.
class JackPatience {
 public:
  // False when no server answers, or when the server takes clients and the step has failed often enough.
  bool again() {
    const JackAnswer answer = askJack();
    if (answer == JackAnswer::none) return false;
    const auto now = Clock::now();
    if (!since_) since_ = now;
    const bool spent = now - *since_ >= kRefusalPatience;
    if (answer == JackAnswer::refused && spent)
      throw AudioDeviceError(AudioDeviceError::Kind::refused, "the JACK server is running but refuses new clients");
    if (answer == JackAnswer::taken && (spent || ++retriesWhileTaken_ > kRetriesWhileTaken)) return false;
    std::this_thread::sleep_for(kRefusalPause);
    return true;
  }

 private:
  std::optional<Clock::time_point> since_;  // when the first failure was seen
  int retriesWhileTaken_ = 0;
};

std::vector<AudioDeviceInfo> listOf(RtAudio& rt) {
  QuietStderr quiet;
  std::vector<AudioDeviceInfo> out;
  unsigned count = 0;
  try {
    count = rt.getDeviceCount();
  } catch (const RtAudioError&) {
    return out;
  }
  for (unsigned i = 0; i < count; ++i) {
    RtAudio::DeviceInfo info;
    try {
      info = rt.getDeviceInfo(i);
    } catch (const RtAudioError&) {
      continue;
    }
    if (!info.probed) continue;
    out.push_back(AudioDeviceInfo{i, info.name, info.inputChannels, info.outputChannels, info.sampleRates,
                                  info.preferredSampleRate, info.isDefaultOutput});
  }
  return out;
}

// The API the player uses and its devices.
struct Devices {
  std::unique_ptr<RtAudio> rt;
  std::vector<AudioDeviceInfo> list;
};

// JACK when a server runs (RtAudio never starts one), else ALSA. RtAudio looks at each JACK device through a
// client of its own, so a refusal can fail the count or any one device: the list is read again until every device
// counted has answered, or the server takes clients and the list stays short. Throws when the server refuses for
// good.
Devices reachDevices(JackPatience& patience) {
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  if (std::find(apis.begin(), apis.end(), RtAudio::UNIX_JACK) != apis.end()) {
    Devices partial;
    do {
      try {
        QuietStderr quiet;
        Devices jack{std::make_unique<RtAudio>(RtAudio::UNIX_JACK), {}};
        jack.rt->showWarnings(false);
        const unsigned count = jack.rt->getDeviceCount();
        if (count > 0) jack.list = listOf(*jack.rt);
        if (count > 0 && jack.list.size() == count) return jack;
        if (count > 0) partial = std::move(jack);
      } catch (const RtAudioError&) {
      }
    } while (patience.again());
    if (partial.rt) return partial;
  }
  try {
    QuietStderr quiet;
    Devices alsa{std::make_unique<RtAudio>(RtAudio::LINUX_ALSA), {}};
    alsa.rt->showWarnings(false);
    alsa.list = listOf(*alsa.rt);
    return alsa;
  } catch (const RtAudioError& e) {
    throw AudioDeviceError(AudioDeviceError::Kind::noDevice, e.getMessage());
  }
}

std::string rateList(const std::vector<unsigned>& rates) {
  std::string s;
  for (unsigned r : rates) s += (s.empty() ? "" : ", ") + std::to_string(r);
  return s;
}

// RtAudio says why an open failed only in its message; a device another program holds reads "busy".
AudioDeviceError classify(const RtAudioError& e, const std::string& device) {
  const std::string text = e.getMessage();
  const std::string low = fnd::asciiLowercased(text);
  if (low.find("busy") != std::string::npos)
    return AudioDeviceError(AudioDeviceError::Kind::busy, "the audio device " + device + " is busy");
  if (low.find("sample rate") != std::string::npos) return AudioDeviceError(AudioDeviceError::Kind::rateRefused, text);
  if (e.getType() == RtAudioError::NO_DEVICES_FOUND || e.getType() == RtAudioError::INVALID_DEVICE)
    return AudioDeviceError(AudioDeviceError::Kind::noDevice, text);
  return AudioDeviceError(AudioDeviceError::Kind::other, text);
}

}  // namespace

int chooseDevice(const std::vector<AudioDeviceInfo>& devices, const std::string& wanted, bool needInputs) {
  auto usable = [&](const AudioDeviceInfo& d) { return d.outputs > 0 && (!needInputs || d.inputs > 0); };
  if (wanted.empty()) {
    for (std::size_t i = 0; i < devices.size(); ++i)
      if (devices[i].defaultOutput && usable(devices[i])) return static_cast<int>(i);
    for (std::size_t i = 0; i < devices.size(); ++i)
      if (usable(devices[i])) return static_cast<int>(i);
    return -1;
  }
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (devices[i].name == wanted) return static_cast<int>(i);
  unsigned number = 0;
  const auto [end, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), number);
  if (ec == std::errc() && end == wanted.data() + wanted.size()) {
    for (std::size_t i = 0; i < devices.size(); ++i)
      if (devices[i].id == number) return static_cast<int>(i);
    return -1;
  }
  const std::string part = fnd::asciiLowercased(wanted);
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (fnd::asciiLowercased(devices[i].name).find(part) != std::string::npos) return static_cast<int>(i);
  return -1;
}

std::string AudioDevice::apiName() {
  try {
    JackPatience patience;
    return reachDevices(patience).rt->getCurrentApi() == RtAudio::UNIX_JACK ? "JACK" : "ALSA";
  } catch (const AudioDeviceError&) {
    return "none";
  }
}

std::vector<AudioDeviceInfo> AudioDevice::list() {
  try {
    JackPatience patience;
    return reachDevices(patience).list;
  } catch (const AudioDeviceError&) {
    return {};
  }
}

std::unique_ptr<AudioDevice> AudioDevice::open(const Options& options, AudioRenderer& renderer) {
  std::unique_ptr<AudioDevice> device(new AudioDevice());
  JackPatience patience;  // one patience for the whole opening
  Devices reached = reachDevices(patience);
  device->rt_ = std::move(reached.rt);
  RtAudio& rt = *device->rt_;
  const bool jack = rt.getCurrentApi() == RtAudio::UNIX_JACK;
  device->api_ = jack ? "JACK" : "ALSA";
  device->jack_ = jack;
  const std::vector<AudioDeviceInfo>& devices = reached.list;
  if (devices.empty())
    throw AudioDeviceError(AudioDeviceError::Kind::noDevice, "no audio device found (no JACK server, no ALSA device)");
  const int index = chooseDevice(devices, options.device, options.duplex);
  if (index < 0) {
    if (!options.device.empty())
      throw AudioDeviceError(AudioDeviceError::Kind::noDevice, "no audio device called '" + options.device + "'");
    throw AudioDeviceError(AudioDeviceError::Kind::noDevice,
                           options.duplex ? "no audio device with inputs and outputs" : "no audio device with outputs");
  }
  const AudioDeviceInfo& info = devices[static_cast<std::size_t>(index)];
  if (info.outputs == 0)
    throw AudioDeviceError(AudioDeviceError::Kind::noDevice, "the audio device " + info.name + " has no outputs");
  if (options.duplex && info.inputs == 0)
    throw AudioDeviceError(AudioDeviceError::Kind::noDevice, "the audio device " + info.name + " has no inputs");

  unsigned rate = options.rate;
  if (rate == 0) {
    rate = info.preferredRate;
    if (rate == 0 || (!info.rates.empty() && std::find(info.rates.begin(), info.rates.end(), rate) == info.rates.end()))
      rate = info.rates.empty() ? 48000 : info.rates.back();
    for (unsigned r : info.rates)
      if (r == 48000 && !jack) rate = r;
  }
  if (!info.rates.empty() && std::find(info.rates.begin(), info.rates.end(), rate) == info.rates.end())
    throw AudioDeviceError(AudioDeviceError::Kind::rateRefused, "the audio device " + info.name + " refuses " +
                                                                    std::to_string(rate) + " Hz; it takes " +
                                                                    rateList(info.rates) + " Hz");

  RtAudio::StreamParameters out;
  out.deviceId = info.id;
  out.nChannels = std::min(kMaxChannels, info.outputs);
  RtAudio::StreamParameters in;
  in.deviceId = info.id;
  in.nChannels = std::min(kMaxChannels, info.inputs);
  RtAudio::StreamOptions streamOptions;
  streamOptions.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME;
  streamOptions.streamName = options.clientName;
  const unsigned asked = std::clamp(options.frames, 16u, 8192u);
  unsigned frames = asked;
  device->renderer_ = &renderer;
  // The stream's own JACK client may be refused too; RtAudio then fails the open before it has made anything, so
  // the stream can be opened again.
  while (true) {
    try {
      QuietStderr quiet;
      frames = asked;
      rt.openStream(&out, options.duplex ? &in : nullptr, RTAUDIO_FLOAT32, rate, &frames, &AudioDevice::callback,
                    device.get(), &streamOptions);
      break;
    } catch (const RtAudioError& e) {
      if (jack && patience.again()) continue;
      AudioDeviceError error = classify(e, info.name);
      if (error.kind == AudioDeviceError::Kind::rateRefused)
        throw AudioDeviceError(error.kind,
                               "the audio device " + info.name + " refuses " + std::to_string(rate) + " Hz" +
                                   (info.rates.empty() ? "" : "; it takes " + rateList(info.rates) + " Hz"));
      throw error;
    }
  }
  device->rate_ = rt.getStreamSampleRate();
  if (device->rate_ == 0) device->rate_ = rate;
  device->frames_ = frames;
  device->inChannels_ = options.duplex ? in.nChannels : 0;
  device->outChannels_ = out.nChannels;
  device->deviceName_ = info.name;
  return device;
}

AudioDevice::~AudioDevice() {
  stop();
  if (abandoned_) {
    // RtAudio's threads may still be stopping or closing the stream: its object stays for the process's life.
    static_cast<void>(rt_.release());
    return;
  }
  try {
    if (rt_ && rt_->isStreamOpen()) rt_->closeStream();
  } catch (const RtAudioError&) {
  }
}

void AudioDevice::start() {
  try {
    QuietStderr quiet;
    rt_->startStream();
    started_ = true;
  } catch (const RtAudioError& e) {
    throw classify(e, deviceName_);
  }
}

void AudioDevice::stop() {
  if (!rt_ || ending_.exchange(true)) return;
  // The callback announces a render before it reads ending_, and this reads rendering_ after announcing the end:
  // one of the two sees the other, so once no render is in flight, none follows. A render never blocks.
  while (rendering_.load()) std::this_thread::yield();
  if (!started_) return;
  if (jack_) {
    // RtAudio's own stop would wait for a callback that never comes once the server has gone, and when the server
    // goes, RtAudio closes the stream on a thread of its own, which no call from here may meet. So the callback
    // ends the stream: from then on the server going away leaves the stream alone. A server that went away
    // calls back no more; then RtAudio closes the stream itself, now or in a moment. Either way the stream is
    // RtAudio's from here.
    abandoned_ = true;
    const double period = rate_ > 0 ? static_cast<double>(frames_) / rate_ : 0.0;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration<double>(std::clamp(3 * period + 0.1, 0.1, 1.0));
    while (!ended_.load() && rt_->isStreamRunning() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  try {
    if (rt_->isStreamRunning()) rt_->abortStream();
  } catch (const RtAudioError&) {
  }
}

bool AudioDevice::failed() const { return !rt_ || !rt_->isStreamOpen() || !rt_->isStreamRunning(); }

double AudioDevice::latencySeconds() const {
  if (!rt_ || rate_ == 0) return 0;
  try {
    return static_cast<double>(rt_->getStreamLatency()) / rate_;
  } catch (const RtAudioError&) {
    return 0;
  }
}

int AudioDevice::callback(void* output, void* input, unsigned frames, double, unsigned, void* user) {
  auto* self = static_cast<AudioDevice*>(user);
  auto* out = static_cast<float*>(output);
  self->rendering_.store(true);
  if (self->ending_.load()) {
    self->rendering_.store(false);
    std::fill(out, out + std::size_t(self->outChannels_) * frames, 0.0f);
    if (!self->jack_) return 0;
    // JACK: this period's silence reaches the ports; the next call ends the stream (RtAudio leaves a stream's
    // ports as they were when it ends it from the callback).
    if (!self->silenced_.exchange(true)) return 0;
    self->ended_.store(true);
    return 2;
  }
  std::array<const float*, kMaxChannels> ins{};
  std::array<float*, kMaxChannels> outs{};
  auto* in = static_cast<const float*>(input);
  unsigned inCount = 0;
  if (in != nullptr && self->inChannels_ > 0) {
    for (unsigned c = 0; c < self->inChannels_; ++c) ins[c] = in + std::size_t(c) * frames;
    inCount = self->inChannels_;
  }
  const unsigned outCount = self->outChannels_;
  for (unsigned c = 0; c < outCount; ++c) outs[c] = out + std::size_t(c) * frames;
  self->renderer_->render(ins.data(), inCount, outs.data(), outCount, frames);
  self->rendering_.store(false);
  return 0;
}

}  // namespace media

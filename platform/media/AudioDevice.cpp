// The player's audio device: devices listed through RtAudio, an ALSA stream through RtAudio, a JACK stream through
// a client of our own. RtAudio hands planar buffers (one array per channel) to the callback, which passes them on
// as channel pointers; a mono input is offered as both channels.
#include "platform/media/AudioDevice.h"

#include "platform/foundation/Text.h"
#include "platform/media/JackStream.h"
#include "platform/media/QuietStderr.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <thread>

namespace media {

namespace {

// Finds an audio device, opens a stream on it and feeds an AudioRenderer from that stream. open()
// takes the devices from reachDevices, picks one with chooseDevice and settles the rate; then JACK
// goes to a JackStream and the RtAudio object is dropped, while ALSA keeps that object and
// registers callback. From then on a non-null jack_ sends start, stop, failed and latencySeconds
// to the JackStream. On the ALSA path, stop and callback meet through the atomics ending_ and
// rendering_, which keep the renderer from being entered once stop has returned.
constexpr unsigned kMaxChannels = 2;

// A device that throws or was not probed is left out, so the list can be shorter than RtAudio's
// count, and a position can differ from an id: if device 1 fails, device 2 sits at position 1 with
// id 2. reachDevices compares the sizes to notice this.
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
        // The count > 0 test matters: with no devices, 0 == 0 would pass for a complete list and
        // ALSA would never be tried.
        if (count > 0 && jack.list.size() == count) return jack;
        // Keeps the latest short list together with the RtAudio object it came from. If the rounds
        // run out, it is preferred to ALSA; if no round counted a device, partial.rt stays null
        // and ALSA is tried.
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
    // listOf swallows RtAudio's errors, so this list may be empty without a throw; open() turns an
    // empty list into noDevice.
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
  // The message is examined before the error type, so a text with "busy" gives Kind::busy whatever
  // type came with it. Lower-casing first lets "Busy" match too.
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

// Returns a position in `devices`, not an RtAudio id. With nothing wanted, a usable default output
// wins, then the first usable device. Otherwise the order is exact name, number, part of a name,
// so a device whose full name is a number can still be chosen by it.
int chooseDevice(const std::vector<AudioDeviceInfo>& devices, const std::string& wanted, bool needInputs) {
  auto usable = [&](const AudioDeviceInfo& d) { return d.outputs > 0 && (!needInputs || d.inputs > 0); };
  if (wanted.empty()) {
    for (std::size_t i = 0; i < devices.size(); ++i)
      if (devices[i].defaultOutput && usable(devices[i])) return static_cast<int>(i);
    for (std::size_t i = 0; i < devices.size(); ++i)
      if (usable(devices[i])) return static_cast<int>(i);
    return -1;
  }
  // Named or numbered devices are not checked for channels here; open() does that, and so can
  // report which direction is missing.
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (devices[i].name == wanted) return static_cast<int>(i);
  unsigned number = 0;
  const auto [end, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), number);
  // The whole string must be a number: "2" is looked up as an id, while "2i2" goes on to the name
  // search. A number that matches no id ends with -1 and is not tried as part of a name; one too
  // large for unsigned is.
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
    // A preferred rate that is missing or not in the device's own list gives way to the last rate
    // listed, or to 48000 when there is no list.
    if (rate == 0 || (!info.rates.empty() && std::find(info.rates.begin(), info.rates.end(), rate) == info.rates.end()))
      rate = info.rates.empty() ? 48000 : info.rates.back();
    // Outside JACK, 48000 wins over the preferred rate when listed: 44100 preferred with 44100,
    // 48000 and 96000 on offer gives 48000. Under JACK the rate chosen above stands.
    for (unsigned r : info.rates)
      if (r == 48000 && !jack) rate = r;
  }
  // An empty list says nothing about what the device takes, so the check is skipped and openStream
  // decides.
  if (!info.rates.empty() && std::find(info.rates.begin(), info.rates.end(), rate) == info.rates.end())
    throw AudioDeviceError(AudioDeviceError::Kind::rateRefused, "the audio device " + info.name + " refuses " +
                                                                    std::to_string(rate) + " Hz; it takes " +
                                                                    rateList(info.rates) + " Hz");

  RtAudio::StreamParameters out;
  out.deviceId = info.id;
  // The cap also bounds the fixed pointer arrays in callback, which are indexed by these channel
  // counts without a further check.
  out.nChannels = std::min(kMaxChannels, info.outputs);
  RtAudio::StreamParameters in;
  in.deviceId = info.id;
  in.nChannels = std::min(kMaxChannels, info.inputs);
  device->renderer_ = &renderer;
  device->deviceName_ = info.name;
  if (jack) {
    // RtAudio listed the device; the stream is a client of our own, which no thread of RtAudio's closes.
    JackStream& stream =
        JackStream::open(options.clientName, info.name, out.nChannels, options.duplex ? in.nChannels : 0, renderer);
    device->jack_ = &stream;
    // `rt` dangles after this, so nothing below may use it. `info` stays valid because it refers
    // to reached.list, a local of this function.
    device->rt_.reset();
    device->rate_ = stream.sampleRate();
    device->frames_ = stream.frames();
    device->inChannels_ = options.duplex ? in.nChannels : 0;
    device->outChannels_ = out.nChannels;
    return device;
  }
  RtAudio::StreamOptions streamOptions;
  streamOptions.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME;
  streamOptions.streamName = options.clientName;
  // RtAudio may change this value during openStream to what the device really uses, which is why
  // frames_ is filled from it afterwards and not from the options.
  unsigned frames = std::clamp(options.frames, 16u, 8192u);
  try {
    QuietStderr quiet;
    rt.openStream(&out, options.duplex ? &in : nullptr, RTAUDIO_FLOAT32, rate, &frames, &AudioDevice::callback,
                  device.get(), &streamOptions);
  } catch (const RtAudioError& e) {
    AudioDeviceError error = classify(e, info.name);
    // Rebuilt to name the device, the rate asked for and, when known, the rates it takes; other
    // kinds are thrown as classified.
    if (error.kind == AudioDeviceError::Kind::rateRefused)
      throw AudioDeviceError(error.kind, "the audio device " + info.name + " refuses " + std::to_string(rate) + " Hz" +
                                             (info.rates.empty() ? "" : "; it takes " + rateList(info.rates) + " Hz"));
    throw error;
  }
  // These fields are set after the stream is opened but before start(), so they are in place when
  // callback first runs.
  device->rate_ = rt.getStreamSampleRate();
  if (device->rate_ == 0) device->rate_ = rate;
  device->frames_ = frames;
  device->inChannels_ = options.duplex ? in.nChannels : 0;
  device->outChannels_ = out.nChannels;
  return device;
}

// Also runs when open() throws halfway, so it copes with a missing or never opened stream. For
// JACK rt_ is null and only stop() acts; the JackStream is not deleted.
AudioDevice::~AudioDevice() {
  stop();
  try {
    if (rt_ && rt_->isStreamOpen()) rt_->closeStream();
  } catch (const RtAudioError&) {
  }
}

void AudioDevice::start() {
  if (jack_ != nullptr) return jack_->start();
  try {
    QuietStderr quiet;
    rt_->startStream();
  } catch (const RtAudioError& e) {
    throw classify(e, deviceName_);
  }
}

void AudioDevice::stop() {
  if (jack_ != nullptr) return jack_->stop();
  // The exchange lets only the first call do the work. ending_ is never cleared, so a stopped
  // device cannot play again. On this path stop() must not be called from within render(), since
  // the loop below would wait for its own caller.
  if (!rt_ || ending_.exchange(true)) return;
  // The callback announces a render before it reads ending_, and this reads rendering_ after announcing the end:
  // one of the two sees the other, so once no render is in flight, none follows. A render never blocks.
  while (rendering_.load()) std::this_thread::yield();
  try {
    if (rt_->isStreamRunning()) rt_->abortStream();
  } catch (const RtAudioError&) {
  }
}

// On the ALSA path this is also true before start() and after stop(), so it tells of a failure
// only in between.
bool AudioDevice::failed() const {
  if (jack_ != nullptr) return jack_->failed();
  return !rt_ || !rt_->isStreamOpen() || !rt_->isStreamRunning();
}

double AudioDevice::latencySeconds() const {
  if (jack_ != nullptr) return jack_->latencySeconds();
  if (!rt_ || rate_ == 0) return 0;
  try {
    // RtAudio reports latency in frames: 480 frames at 48000 Hz are 0.01 s.
    return static_cast<double>(rt_->getStreamLatency()) / rate_;
  } catch (const RtAudioError&) {
    return 0;
  }
}

int AudioDevice::callback(void* output, void* input, unsigned frames, double, unsigned, void* user) {
  auto* self = static_cast<AudioDevice*>(user);
  auto* out = static_cast<float*>(output);
  // Must come before ending_ is read. In the opposite order, stop() could find rendering_ false
  // and return while this call was about to enter the renderer.
  self->rendering_.store(true);
  if (self->ending_.load()) {
    self->rendering_.store(false);
    // The buffer is filled because the stream may still ask for data until it is aborted. Channels
    // lie one after another, so one fill covers them all.
    std::fill(out, out + std::size_t(self->outChannels_) * frames, 0.0f);
    return 0;
  }
  std::array<const float*, kMaxChannels> ins{};
  std::array<float*, kMaxChannels> outs{};
  auto* in = static_cast<const float*>(input);
  unsigned inCount = 0;
  if (in != nullptr && self->inChannels_ > 0) {
    // Channel c starts c * frames samples in: with 256 frames, the second channel begins at sample
    // 256.
    for (unsigned c = 0; c < self->inChannels_; ++c) ins[c] = in + std::size_t(c) * frames;
    inCount = self->inChannels_;
  }
  const unsigned outCount = self->outChannels_;
  for (unsigned c = 0; c < outCount; ++c) outs[c] = out + std::size_t(c) * frames;
  self->renderer_->render(ins.data(), inCount, outs.data(), outCount, frames);
  // Cleared only after render() has returned, as this is what releases a waiting stop(), after
  // which the renderer may be destroyed.
  self->rendering_.store(false);
  return 0;
}

}  // namespace media

// The JACK stream: a client of ours with its ports, the process call that runs the renderer, and the server's
// going as a flag.
#include "platform/media/JackStream.h"

#include <jack/jack.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/media/QuietStderr.h"

namespace media {

namespace {

using Clock = std::chrono::steady_clock;

// The audio ports of the JACK device `device` (the ports of the client of that name) with `flags`, in the order
// the server lists them: JackPortIsInput for where the stream plays, JackPortIsOutput for what it reads.
std::vector<std::string> devicePorts(jack_client_t* client, const std::string& device, unsigned long flags) {
  std::vector<std::string> names;
  const std::string prefix = device + ":";
  if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags)) {
    for (const char** p = ports; *p != nullptr; ++p)
      if (std::string_view(*p).starts_with(prefix)) names.emplace_back(*p);
    jack_free(ports);
  }
  return names;
}

// The most frames a device's port adds on its way (`mode`: JackPlaybackLatency or JackCaptureLatency).
unsigned portLatency(jack_client_t* client, const std::vector<std::string>& ports, jack_latency_callback_mode_t mode) {
  if (ports.empty()) return 0;
  jack_port_t* port = jack_port_by_name(client, ports.front().c_str());
  if (port == nullptr) return 0;
  jack_latency_range_t range{};
  jack_port_get_latency_range(port, mode, &range);
  return range.max;
}

// What a JACK server says when a client of ours asks in.
enum class JackAnswer { none, refused, taken };

JackAnswer askJack() {
  QuietStderr quiet;
  jack_status_t status{};
  jack_client_t* client = jack_client_open("k72 probe", JackNoStartServer, &status);
  if (client == nullptr) return (status & JackServerFailed) != 0 ? JackAnswer::none : JackAnswer::refused;
  jack_client_close(client);
  return JackAnswer::taken;
}

// Tries for a step that failed while the server took a client of ours.
constexpr int kRetriesWhileTaken = 3;

}  // namespace

bool JackPatience::again() {
  const JackAnswer answer = askJack();
  if (answer == JackAnswer::none) return false;
  const auto now = Clock::now();
  if (!since_) since_ = now;
  const bool spent = now - *since_ >= kJackRefusalPatience;
  if (answer == JackAnswer::refused && spent)
    throw AudioDeviceError(AudioDeviceError::Kind::refused, "the JACK server is running but refuses new clients");
  if (answer == JackAnswer::taken && (spent || ++retriesWhileTaken_ > kRetriesWhileTaken)) return false;
  std::this_thread::sleep_for(kJackRefusalPause);
  return true;
}

JackStream& JackStream::open(const std::string& clientName, const std::string& device, unsigned outputs,
                             unsigned inputs, AudioRenderer& renderer) {
  std::unique_ptr<JackStream> stream(new JackStream());
  JackPatience patience;
  do {
    QuietStderr quiet;
    stream->client_ = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
  } while (stream->client_ == nullptr && patience.again());
  if (stream->client_ == nullptr)
    throw AudioDeviceError(AudioDeviceError::Kind::noDevice, "the JACK server went away");
  // From here the client is ours for the process's life, and so is the stream its calls reach.
  JackStream& s = *stream.release();
  s.device_ = device;
  s.renderer_ = &renderer;
  s.rate_ = jack_get_sample_rate(s.client_);
  s.frames_ = jack_get_buffer_size(s.client_);
  s.outCount_ = std::min(outputs, 2u);
  s.inCount_ = std::min(inputs, 2u);
  for (unsigned c = 0; c < s.outCount_; ++c)
    s.outs_[c] = jack_port_register(s.client_, ("outport " + std::to_string(c)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                    JackPortIsOutput, 0);
  for (unsigned c = 0; c < s.inCount_; ++c)
    s.ins_[c] = jack_port_register(s.client_, ("inport " + std::to_string(c)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                   JackPortIsInput, 0);
  for (unsigned c = 0; c < 2; ++c)
    if ((c < s.outCount_ && s.outs_[c] == nullptr) || (c < s.inCount_ && s.ins_[c] == nullptr))
      throw AudioDeviceError(AudioDeviceError::Kind::other, "the JACK server refuses the stream's ports");
  if (jack_set_process_callback(s.client_, &JackStream::process, &s) != 0)
    throw AudioDeviceError(AudioDeviceError::Kind::other, "the JACK server refuses the stream");
  jack_on_shutdown(s.client_, &JackStream::shutdown, &s);
  const unsigned latency =
      portLatency(s.client_, devicePorts(s.client_, device, JackPortIsInput), JackPlaybackLatency) +
      (s.inCount_ > 0 ? portLatency(s.client_, devicePorts(s.client_, device, JackPortIsOutput), JackCaptureLatency)
                      : 0);
  s.latency_ = s.rate_ > 0 ? static_cast<double>(latency) / s.rate_ : 0.0;
  return s;
}

void JackStream::start() {
  if (jack_activate(client_) != 0)
    throw AudioDeviceError(AudioDeviceError::Kind::other, "the JACK server would not run the stream");
  const auto playback = devicePorts(client_, device_, JackPortIsInput);
  const auto capture = devicePorts(client_, device_, JackPortIsOutput);
  auto join = [](jack_client_t* client, const char* from, const char* to) {
    const int result = jack_connect(client, from, to);
    return result == 0 || result == EEXIST;
  };
  bool joined = playback.size() >= outCount_ && capture.size() >= inCount_;
  for (unsigned c = 0; joined && c < outCount_; ++c)
    joined = join(client_, jack_port_name(outs_[c]), playback[c].c_str());
  for (unsigned c = 0; joined && c < inCount_; ++c) joined = join(client_, capture[c].c_str(), jack_port_name(ins_[c]));
  if (!joined)
    throw AudioDeviceError(AudioDeviceError::Kind::other, "cannot join the stream to the ports of " + device_);
}

void JackStream::stop() {
  if (ending_.exchange(true)) return;
  // The process call says it renders before it looks at `ending_`, and this looks at `rendering_` after saying
  // the end: once no render is in flight, none follows. A render is short; one that lasts a second is a thread
  // that will not come back.
  const auto until = Clock::now() + std::chrono::seconds(1);
  while (rendering_.load() && Clock::now() < until) std::this_thread::yield();
}

int JackStream::process(unsigned frames, void* user) {
  auto& s = *static_cast<JackStream*>(user);
  float* outs[2] = {};
  const float* ins[2] = {};
  for (unsigned c = 0; c < s.outCount_; ++c) outs[c] = static_cast<float*>(jack_port_get_buffer(s.outs_[c], frames));
  for (unsigned c = 0; c < s.inCount_; ++c) ins[c] = static_cast<const float*>(jack_port_get_buffer(s.ins_[c], frames));
  s.rendering_.store(true);
  if (s.ending_.load()) {
    s.rendering_.store(false);
    for (unsigned c = 0; c < s.outCount_; ++c) std::fill(outs[c], outs[c] + frames, 0.0f);
    return 0;
  }
  s.renderer_->render(ins, s.inCount_, outs, s.outCount_, frames);
  s.rendering_.store(false);
  return 0;
}

void JackStream::shutdown(void* user) { static_cast<JackStream*>(user)->gone_.store(true); }

}  // namespace media

// The player's audio path: the device's callback puts the played input on the input ring, runs the unit's
// render with the device's frames, in chunks of at most the unit's maximum, each MIDI message at its own frame
// while the MIDI switch is on (what MIDI held is let go when the switch goes off or the source goes), the unit
// pulling its input from the ring; what the unit plays goes to the meters and to the main thread for the tape,
// and the tape's playback is mixed in.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/au/AudioUnitBase.h"
#include "platform/media/AudioDevice.h"
#include "platform/media/MidiInput.h"
#include "platform/media/SpscRing.h"
#include "platform/media/StreamOutput.h"
#include "src/audiounit/MeterBank.h"
#include "src/controller/InputRing.h"

namespace k72cli {

using StereoFrame = std::array<std::int16_t, 2>;
using StereoSample = std::array<float, 2>;

class PlayEngine final : public media::AudioRenderer {
 public:
  static constexpr std::size_t kEventsPerCall = 256;

  // `unit` must be allocated before the device starts and outlive the engine, as must `input` (the backend's
  // input ring), `meters` (the unit's) and `midiOn` (the backend's copy of the MIDI switch); `midi` may be null.
  // The tape rings hold `tapeSeconds` of frames each way.
  PlayEngine(au::AudioUnitBase& unit, k72::InputRing& input, k72::MeterBank& meters, media::MidiInput* midi,
             const std::atomic<bool>& midiOn, double sampleRate, double tapeSeconds = 2.0);

  void render(const float* const* inputs, unsigned inChannels, float* const* outputs, unsigned outChannels,
              unsigned frames) override;

  // Main thread: what the unit played, oldest first, as 16-bit frames for the tape.
  media::SpscRing<StereoFrame>& played() { return played_; }
  // Main thread: tape frames to mix into the output.
  media::SpscRing<StereoSample>& playback() { return playback_; }

 private:
  void renderSpan(std::uint32_t from, std::uint32_t to, std::size_t eventCount, float* const* outputs,
                  unsigned outChannels);
  au::Status pullInput(std::uint32_t frames, au::AudioBufferList& inputs);
  // Queues one MIDI event at the current span's start.
  void addEvent(std::size_t& batched, const std::array<std::uint8_t, 3>& data, std::uint8_t length);
  // Queues what lets go of everything MIDI holds, after the events batched so far.
  void releaseHeld(std::uint32_t at, std::size_t& batched, float* const* outputs, unsigned outChannels);

  au::AudioUnitBase& unit_;
  const au::RenderFunction& render_;
  au::PullInputFunction pull_;
  k72::InputRing& input_;
  k72::MeterBank& meters_;
  media::MidiInput* midi_;
  const std::atomic<bool>& midiOn_;
  bool midiHeld_ = false;        // MIDI has reached the unit since the switch or a lost source last released it
  std::uint32_t seenLosses_ = 0;  // the source's losses already acted on
  double rate_;
  std::vector<float> left_, right_;      // one chunk of the unit's output
  std::vector<float> inLeft_, inRight_;  // one chunk of input taken from the ring
  std::array<au::RenderEvent, kEventsPerCall> events_{};
  std::uint32_t offset_ = 0;      // the chunk's first frame in the device's buffers
  std::array<float, 2> peaks_{};  // the unit's output level in this callback, left and right
  double sampleTime_ = 0;
  media::SpscRing<StereoFrame> played_;
  media::SpscRing<StereoSample> playback_;
};

// What the device's callback runs: the engine once the main thread hands it over, silence before and after, and
// the take previews mixed into either. The main thread hands both over before the stream starts and takes them
// back after the stream has stopped.
class EngineSlot final : public media::AudioRenderer {
 public:
  void hand(PlayEngine* engine) { engine_.store(engine, std::memory_order_release); }
  void handPreviews(media::StreamOutput* previews) { previews_.store(previews, std::memory_order_release); }
  void render(const float* const* inputs, unsigned inChannels, float* const* outputs, unsigned outChannels,
              unsigned frames) override;

 private:
  std::atomic<PlayEngine*> engine_{nullptr};
  std::atomic<media::StreamOutput*> previews_{nullptr};
};

}  // namespace k72cli

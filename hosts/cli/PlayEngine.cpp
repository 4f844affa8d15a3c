// The player's render callback. Nothing here allocates, locks or logs: buffers and rings are made up front.
#include "hosts/cli/PlayEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/au/AudioFormat.h"

namespace k72cli {

namespace {

// What lets go of everything MIDI holds when the switch goes off or the source goes: the sustain pedal up, then
// all notes off.
constexpr std::array<std::array<std::uint8_t, 3>, 2> kReleaseMidi = {{{0xB0, 64, 0}, {0xB0, 123, 0}}};

std::int16_t toInt16(float x) {
  if (!std::isfinite(x)) return 0;
  return static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

PlayEngine::PlayEngine(au::AudioUnitBase& unit, k72::InputRing& input, k72::MeterBank& meters, media::MidiInput* midi,
                       const std::atomic<bool>& midiOn, double sampleRate, double tapeSeconds)
    : unit_(unit),
      render_(unit.internalRenderBlock()),
      input_(input),
      meters_(meters),
      midi_(midi),
      midiOn_(midiOn),
      rate_(sampleRate),
      left_(std::max<std::uint32_t>(1, unit.maximumFramesToRender())),
      right_(left_.size()),
      inLeft_(left_.size()),
      inRight_(left_.size()),
      played_(static_cast<std::size_t>(std::max(1.0, sampleRate * tapeSeconds))),
      playback_(static_cast<std::size_t>(std::max(1.0, sampleRate * tapeSeconds))) {
  pull_ = [this](au::RenderActionFlags&, const au::TimeStamp&, std::uint32_t frames, std::int64_t,
                 au::AudioBufferList& inputs) { return pullInput(frames, inputs); };
}

au::Status PlayEngine::pullInput(std::uint32_t frames, au::AudioBufferList& inputs) {
  for (std::uint32_t b = 0; b < inputs.numberBuffers; ++b)
    if (inputs.buffers[b].data == nullptr) return au::status::noConnection;
  frames = std::min(frames, static_cast<std::uint32_t>(inLeft_.size()));
  input_.read(inLeft_.data(), inRight_.data(), frames);
  for (std::uint32_t b = 0; b < inputs.numberBuffers; ++b) {
    au::AudioBuffer& buffer = inputs.buffers[b];
    std::copy_n((b == 0 ? inLeft_ : inRight_).data(), frames, buffer.data);
    buffer.dataByteSize = frames * au::AudioFormat::bytesPerSample;
  }
  return au::status::noErr;
}

void PlayEngine::renderSpan(std::uint32_t from, std::uint32_t to, std::size_t eventCount, float* const* outputs,
                            unsigned outChannels) {
  for (std::size_t i = 0; i < eventCount; ++i) events_[i].next = i + 1 < eventCount ? &events_[i + 1] : nullptr;
  const au::RenderEvent* events = eventCount > 0 ? &events_[0] : nullptr;
  if (from == to && events == nullptr) return;
  const auto chunkMax = static_cast<std::uint32_t>(left_.size());
  offset_ = from;
  do {
    const std::uint32_t frames = std::min(to - offset_, chunkMax);
    au::AudioBufferList out;
    out.numberBuffers = 2;
    out.buffers[0] = au::AudioBuffer{1, frames * au::AudioFormat::bytesPerSample, left_.data()};
    out.buffers[1] = au::AudioBuffer{1, frames * au::AudioFormat::bytesPerSample, right_.data()};
    au::RenderActionFlags flags = 0;
    const au::TimeStamp stamp{.sampleTime = sampleTime_};
    const au::Status result =
        render_(flags, stamp, frames, 0, out, events, unit_.inputBusses().count() > 0 ? &pull_ : nullptr);
    const float* l = out.buffers[0].data;
    const float* r = out.buffers[1].data;
    for (std::uint32_t i = 0; i < frames; ++i) {
      float a = result == au::status::noErr ? l[i] : 0.0f;
      float b = result == au::status::noErr ? r[i] : 0.0f;
      peaks_[0] = std::max(peaks_[0], std::isfinite(a) ? std::abs(a) : 0.0f);
      peaks_[1] = std::max(peaks_[1], std::isfinite(b) ? std::abs(b) : 0.0f);
      played_.push(StereoFrame{toInt16(a), toInt16(b)});  // a full ring drops frames: the tape lags, sound goes on
      StereoSample tape;
      if (playback_.pop(tape)) {
        a += tape[0];
        b += tape[1];
      }
      if (outChannels == 1) {
        outputs[0][offset_ + i] = 0.5f * (a + b);
      } else {
        outputs[0][offset_ + i] = a;
        outputs[1][offset_ + i] = b;
      }
    }
    events = nullptr;
    sampleTime_ += frames;
    offset_ += frames;
  } while (offset_ < to);
}

void PlayEngine::addEvent(std::size_t& batched, const std::array<std::uint8_t, 3>& data, std::uint8_t length) {
  au::RenderEvent& e = events_[batched++];
  e.eventSampleTime = static_cast<std::int64_t>(sampleTime_);
  e.eventType = au::RenderEventType::midi;
  e.length = length;
  e.data = data;
}

void PlayEngine::releaseHeld(std::uint32_t at, std::size_t& batched, float* const* outputs, unsigned outChannels) {
  if (batched + kReleaseMidi.size() > kEventsPerCall) {
    renderSpan(at, at, batched, outputs, outChannels);
    batched = 0;
  }
  for (const auto& data : kReleaseMidi) addEvent(batched, data, static_cast<std::uint8_t>(data.size()));
  midiHeld_ = false;
}

void PlayEngine::render(const float* const* inputs, unsigned inChannels, float* const* outputs, unsigned outChannels,
                        unsigned frames) {
  if (outChannels == 0) return;
  if (!unit_.renderResourcesAllocated()) {
    for (unsigned c = 0; c < outChannels; ++c) std::fill_n(outputs[c], frames, 0.0f);
    return;
  }
  // The device's first input is the left side, its second the right; a mono device feeds both. The unit's
  // pulls take it back from the ring chunk by chunk.
  if (inChannels > 0) input_.write(inputs[0], inChannels > 1 ? inputs[1] : nullptr, frames);
  peaks_ = {};
  // Messages that arrived during the last block take the same place in this one. Past the event array's
  // room the block is split, so no message (a note-off least of all) is dropped.
  std::uint32_t at = 0;
  std::size_t batched = 0;
  if (midi_ != nullptr && !midiOn_.load(std::memory_order_relaxed)) {
    // Switched off: nothing that comes in plays, and what MIDI held (notes, the sustain pedal) is let go once.
    media::MidiMessage m;
    while (midi_->pop(m)) {
    }
    seenLosses_ = midi_->losses();
    if (midiHeld_) releaseHeld(at, batched, outputs, outChannels);
  } else if (midi_ != nullptr) {
    // A source that went away lets go of what it held, as a player lifting every key: what it sent before it
    // went plays first, all of it in this block.
    const std::uint32_t losses = midi_->losses();
    const bool lost = losses != seenLosses_;
    seenLosses_ = losses;
    const std::int64_t blockEnd = media::MidiInput::now();
    media::MidiMessage m;
    while (const media::MidiMessage* next = midi_->peek()) {
      if (next->nanos > blockEnd && !lost) break;  // came in after this block began: the next block plays it
      midi_->pop(m);
      midiHeld_ = true;
      const std::uint32_t frame = std::max(at, media::MidiInput::frameOffset(m.nanos, blockEnd, frames, rate_));
      if (frame > at) {
        renderSpan(at, frame, batched, outputs, outChannels);
        at = frame;
        batched = 0;
      } else if (batched == kEventsPerCall) {
        renderSpan(at, at, batched, outputs, outChannels);
        batched = 0;
      }
      addEvent(batched, m.data, m.length);
    }
    if (lost && midiHeld_) releaseHeld(at, batched, outputs, outChannels);
  }
  renderSpan(at, frames, batched, outputs, outChannels);
  // The screens read the levels under the meter bank's lock; a callback that finds it taken skips one update
  // rather than wait.
  if (meters_.lock.try_lock()) {
    meters_.levels = peaks_;
    meters_.lock.unlock();
  }
}

void EngineSlot::render(const float* const* inputs, unsigned inChannels, float* const* outputs, unsigned outChannels,
                        unsigned frames) {
  if (PlayEngine* engine = engine_.load(std::memory_order_acquire)) {
    engine->render(inputs, inChannels, outputs, outChannels, frames);
  } else {
    for (unsigned c = 0; c < outChannels; ++c) std::fill_n(outputs[c], frames, 0.0f);
  }
  if (media::StreamOutput* previews = previews_.load(std::memory_order_acquire))
    previews->mix(outputs, outChannels, frames);
}

}  // namespace k72cli

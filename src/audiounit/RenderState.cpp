// The render path: instrument and effect routing, in-place buffers, the chain, tanh, scope; MIDI.
#include "src/audiounit/RenderState.h"

#include "src/dsp/DenormalGuard.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/Simd.h"

#include <algorithm>
#include <cmath>

namespace k72 {

namespace {

// Turns one host render call into finished audio. The instrument path converts the call's MIDI
// into string commands and renders the strings, while the effect path pulls the host's input and
// picks its channels. Both then meet in runChain, which runs the kernel and the soft clip in place
// in the output buffers, and the left result goes to the scope. allocate has to run first: without
// the pull buffer and scratch it makes, both paths answer with silence and noErr. `hand` decides
// which string a note uses, and `held` mirrors the keyed notes in atomics.
constexpr std::uint32_t kBytes = au::AudioFormat::bytesPerSample;

// Points every output buffer without memory at the buffer of the same index in `source`, or at its
// last one when it has fewer; every output buffer then holds frameCount frames.
void fillMissingMemory(au::AudioBufferList& output, const au::AudioBufferList& source, std::uint32_t frameCount) {
  for (std::uint32_t b = 0; b < output.numberBuffers; ++b) {
    au::AudioBuffer& buffer = output.buffers[b];
    // With fewer source buffers, outputs share memory: two empty outputs and a one-buffer source
    // give min(1, 0) = 0, so both point at the same samples. runChain has a branch for that case.
    if (buffer.data == nullptr && source.numberBuffers > 0)
      buffer.data = source.buffers[std::min(b, source.numberBuffers - 1)].data;
    buffer.dataByteSize = frameCount * kBytes;
  }
}

}  // namespace

RenderState::RenderState()
    : params(std::make_shared<RigParams>()),
      meters(std::make_shared<MeterBank>()),
      strings(std::make_shared<StringBank>()) {
  // -1 marks a string with no key held; 0 would be a valid MIDI note.
  for (auto& h : held) h.store(-1, std::memory_order_relaxed);
}

void RenderState::silence(au::AudioBufferList& output, std::uint32_t frameCount) {
  for (std::uint32_t b = 0; b < output.numberBuffers; ++b)
    if (float* data = output.buffers[b].data) std::fill_n(data, frameCount, 0.0f);
}

// Sizes the pull buffer and the mono scratch to the same maxFrames, which the render paths check
// before using either.
void RenderState::allocate(const au::AudioFormat& inputFormat, std::uint32_t maxFrames) {
  pullBuffer = std::make_unique<au::PCMBuffer>(inputFormat, maxFrames);
  work_.assign(maxFrames, 0.0f);
  // Notes held before are forgotten with the strings that sounded them.
  hand = StringHand{.bass = hand.bass};
  for (auto& h : held) h.store(-1, std::memory_order_relaxed);
}

void RenderState::deallocate() {
  pullBuffer.reset();
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<float>().swap(work_);
}

namespace {

// The output's final soft clip: tanh within a few float ulps (tanhApprox), four lanes at a time (the
// compiler leaves the scalar form's clamps as branches), then the last few one by one.
K72_AVX2_CLONES
void softClip(float* samples, int n) {
  int i = 0;
  // Stops while a full group of four remains, so nothing past n is touched: n = 10 handles 0 to 7
  // here and leaves 8 and 9 to the scalar loop.
  for (; i + 4 <= n; i += 4) store4(samples + i, tanhApprox(load4(samples + i)));
  for (; i < n; ++i) samples[i] = tanhApprox(samples[i]);
}

}  // namespace

void RenderState::runChain(std::uint32_t frameCount, const float* inL, const float* inR, float* left, float* right) {
  const RigParams& p = *params;
  kernel.beginRender(p);
  const int n = int(frameCount);
  // One shared output buffer keeps the right channel, and the left goes to scratch. Clipping once
  // matters, since a second pass would apply tanh to samples already clipped.
  if (right == left) {
    kernel.processBlock(p, inL, inR, work_.data(), right, n);
    softClip(right, n);
  } else {
    kernel.processBlock(p, inL, inR, left, right, n);
    softClip(left, n);
    softClip(right, n);
  }
}

au::Status RenderState::render(std::uint32_t frameCount, const au::TimeStamp& timestamp, au::AudioBufferList& output,
                               const au::RenderEvent* events, const au::PullInputFunction* pullInput) {
  DenormalGuard denormals;
  // A call of no frames only plays its MIDI: the notes sound from the next frames rendered.
  if (frameCount == 0 && !isInstrument) return au::status::noErr;
  return isInstrument ? renderInstrument(frameCount, output, events)
                      : renderEffect(frameCount, timestamp, output, pullInput);
}

au::Status RenderState::renderInstrument(std::uint32_t frameCount, au::AudioBufferList& output,
                                         const au::RenderEvent* events) {
  if (!pullBuffer || pullBuffer->frameCapacity() < frameCount || work_.size() < frameCount) {
    silence(output, frameCount);
    return au::status::noErr;
  }
  // Event times are not consulted, so every note of the call takes effect at the start of the
  // block. Two-byte messages get 0 as their third byte.
  for (const au::RenderEvent* e = events; e != nullptr; e = e->next)
    if (e->eventType == au::RenderEventType::midi && e->length >= 2)
      handleMIDI(e->data[0], e->data[1], e->length >= 3 ? e->data[2] : 0);
  // Drained after the event loop, so that commands posted by this call's MIDI are taken up before
  // the strings render.
  strings->drainCommands();
  if (frameCount == 0) return au::status::noErr;

  pullBuffer->resetBufferList(frameCount);
  fillMissingMemory(output, pullBuffer->audioBufferList(), frameCount);
  if (output.numberBuffers == 0 || output.buffers[0].data == nullptr) return au::status::noErr;
  float* left = output.buffers[0].data;
  float* right = (output.numberBuffers > 1 && output.buffers[1].data != nullptr) ? output.buffers[1].data : left;

  // The strings' samples feed both chain inputs.
  strings->renderBlock(left, int(frameCount));
  // Inputs and left output are the same memory, so processBlock must read a sample before
  // overwriting it.
  runChain(frameCount, left, left, left, right);
  meters->scope.write(left, frameCount, rate);
  return au::status::noErr;
}

au::Status RenderState::renderEffect(std::uint32_t frameCount, const au::TimeStamp& timestamp,
                                     au::AudioBufferList& output, const au::PullInputFunction* pullInput) {
  if (!pullBuffer || pullInput == nullptr || !*pullInput || pullBuffer->frameCapacity() < frameCount ||
      work_.size() < frameCount) {
    silence(output, frameCount);
    return au::status::noErr;
  }
  pullBuffer->resetBufferList(frameCount);
  au::AudioBufferList& input = pullBuffer->audioBufferList();
  au::RenderActionFlags flags = 0;
  const au::Status pulled = (*pullInput)(flags, timestamp, frameCount, 0, input);
  // The host's own error is passed on, with the output cleared so no stale samples play.
  if (pulled != au::status::noErr) {
    silence(output, frameCount);
    return pulled;
  }
  // Looked up after the pull, because the host may point the list at its own memory instead of
  // filling ours.
  const float* in0 = input.numberBuffers > 0 ? input.buffers[0].data : nullptr;
  if (in0 == nullptr) {
    silence(output, frameCount);
    return au::status::noErr;
  }
  const float* in1 = (input.numberBuffers > 1 && input.buffers[1].data != nullptr) ? input.buffers[1].data : in0;

  fillMissingMemory(output, input, frameCount);
  if (output.numberBuffers == 0 || output.buffers[0].data == nullptr) return au::status::noErr;
  float* left = output.buffers[0].data;
  float* right = (output.numberBuffers > 1 && output.buffers[1].data != nullptr) ? output.buffers[1].data : left;

  // Loaded once so both inputs follow the same choice. 0 is stereo and 2 feeds the second channel
  // to both sides; any other value, 1 included, feeds the first.
  const std::int32_t channel = inChannel.load(std::memory_order_relaxed);
  const float* a = channel == 0 ? in0 : (channel == 2 ? in1 : in0);
  const float* b = channel == 0 ? in1 : (channel == 2 ? in1 : in0);
  runChain(frameCount, a, b, left, right);
  meters->scope.write(left, frameCount, rate);
  return au::status::noErr;
}

void RenderState::handleMIDI(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  const int d1 = data1 & 0x7F;
  const int d2 = data2 & 0x7F;
  // Dropping the low four bits ignores the MIDI channel: 0x90 and 0x93 both give 9.
  const int kind = status >> 4;
  auto post = [this](std::int32_t k, int string, float value, float value2) {
    strings->postFromRender(StringBank::StringCmd{k, string, value, value2});
  };
  // A note-on with velocity 0 falls through to the note-off branch, as MIDI defines.
  if (kind == 0x9 && d2 > 0) {
    const int s = hand.noteOn(d1);
    // Velocity maps to 0.15 to 1.0, so soft notes stay audible: 127 gives 1.0, 64 about 0.58.
    post(StringBank::StringCmd::kPluck, s, float(d1), 0.15f + 0.85f * float(d2) / 127.0f);
    if (s >= 0 && s < StringBank::kStrings) held[std::size_t(s)].store(d1, std::memory_order_relaxed);
  } else if (kind == 0x8 || kind == 0x9) {
    const StringHand::Release r = hand.noteOff(d1);
    if (r.string < 0 || r.string >= StringBank::kStrings) return;
    // Cleared even when the string rings on; the damp is posted only if the hand released it.
    held[std::size_t(r.string)].store(-1, std::memory_order_relaxed);
    if (r.released) post(StringBank::StringCmd::kDamp, r.string, 0.0f, 0.0f);
  } else if (kind == 0xB && d1 == 64) {
    hand.pedalDown = d2 >= 64;
    if (!hand.pedalDown) releaseHeldByPedal();
  } else if (kind == 0xB && (d1 == 120 || d1 == 123)) {
    allNotesOff();
  } else if (kind == 0xE) {
    // The 14-bit value is centred on 8192: 127 and 127 make 16383, giving 200 cents. Values at or
    // below the centre give 0.
    const float cents = d2 >= 64 ? float((d2 * 128 + d1) - 8192) / 8191.0f * 200.0f : 0.0f;
    for (int s = 0; s < hand.stringCount(); ++s)
      if (hand.note[std::size_t(s)] >= 0) post(StringBank::StringCmd::kBend, s, cents, 0.0f);
  }
}

void RenderState::releaseHeldByPedal() {
  for (int s = 0; s < hand.stringCount(); ++s) {
    const auto i = std::size_t(s);
    // Picks strings still sounding whose key is already up. Resetting the note first means a
    // repeated pedal-up message finds nothing left to damp.
    if (hand.note[i] >= 0 && !hand.keyDown[i]) {
      hand.note[i] = -1;
      strings->postFromRender(StringBank::StringCmd{StringBank::StringCmd::kDamp, s, 0.0f, 0.0f});
    }
  }
}

void RenderState::allNotesOff() {
  // Damps are posted before the notes are wiped, since the loop needs them to find the sounding
  // strings.
  for (int s = 0; s < hand.stringCount(); ++s)
    if (hand.note[std::size_t(s)] >= 0)
      strings->postFromRender(StringBank::StringCmd{StringBank::StringCmd::kDamp, s, 0.0f, 0.0f});
  hand.note.fill(-1);
  hand.keyDown.fill(false);
  hand.pedalDown = false;
  for (auto& h : held) h.store(-1, std::memory_order_relaxed);
}

}  // namespace k72

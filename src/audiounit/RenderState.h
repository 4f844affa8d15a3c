// The render thread's state of the unit: chain, parameter block, strings, meters, and the render itself.
#pragma once

#include "platform/au/AudioBufferList.h"
#include "platform/au/PCMBuffer.h"
#include "platform/au/RenderFunction.h"
#include "src/audiounit/MeterBank.h"
#include "src/dsp/ChainKernel.h"
#include "src/dsp/RigParams.h"
#include "src/dsp/StringBank.h"
#include "src/dsp/StringHand.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace k72 {

// Made with the unit and captured by its render function. The parameter block, the meters and the
// string bank are shared with the controller's engine backend; `held` is read by its key lights.
// Everything else belongs to the render thread once rendering starts; the pull buffer and the rate
// change only while the host has render resources deallocated or is allocating them.
class RenderState final {
 public:
  RenderState();
  RenderState(const RenderState&) = delete;
  RenderState& operator=(const RenderState&) = delete;

  ChainKernel kernel;
  const std::shared_ptr<RigParams> params;
  std::unique_ptr<au::PCMBuffer> pullBuffer;  // present while render resources are allocated
  std::atomic<std::int32_t> inChannel{0};     // 0 stereo, 2 channel 2, anything else channel 1
  const std::shared_ptr<MeterBank> meters;
  float rate = 48000.0f;
  bool isInstrument = false;
  const std::shared_ptr<StringBank> strings;
  StringHand hand;
  // The MIDI note the host holds on each string, −1 for none.
  std::array<std::atomic<std::int32_t>, StringBank::kStrings> held;

  // Makes the render-time memory for calls of up to maxFrames frames: the input pull buffer in the
  // input format and a work channel; the hand lets go of every note. Host thread, while nothing
  // renders.
  void allocate(const au::AudioFormat& inputFormat, std::uint32_t maxFrames);
  // Releases that memory; rendering then outputs silence.
  void deallocate();

  // One render call (real-time thread): MIDI into strings or the host's input by "inChannel",
  // then the chain per frame, tanh on each channel, the left channel into the scope ring.
  au::Status render(std::uint32_t frameCount, const au::TimeStamp& timestamp, au::AudioBufferList& output,
                    const au::RenderEvent* events, const au::PullInputFunction* pullInput);

  // One MIDI message (data bytes are taken as 7-bit values); string commands go to the bank's
  // render-side queue.
  void handleMIDI(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

  // Zero-fills frameCount frames of every output buffer that has memory.
  static void silence(au::AudioBufferList& output, std::uint32_t frameCount);

 private:
  au::Status renderInstrument(std::uint32_t frameCount, au::AudioBufferList& output, const au::RenderEvent* events);
  au::Status renderEffect(std::uint32_t frameCount, const au::TimeStamp& timestamp, au::AudioBufferList& output,
                          const au::PullInputFunction* pullInput);
  // The chain over frameCount frames of (inL, inR) into the output pair, then tanh on each channel;
  // a single output buffer (right == left) receives the right channel.
  void runChain(std::uint32_t frameCount, const float* inL, const float* inR, float* left, float* right);
  void releaseHeldByPedal();
  void allNotesOff();

  std::vector<float> work_;  // the unused left result when one output buffer takes the right
};

}  // namespace k72

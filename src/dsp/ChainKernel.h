// The signal chain: board pedals in packed order with engage smoothing, then the amp.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>

#include "src/dsp/AmpSim.h"
#include "src/dsp/BlendedRun.h"
#include "src/dsp/Caravan.h"
#include "src/dsp/Chorus.h"
#include "src/dsp/Compressor.h"
#include "src/dsp/Delay.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/Fuzz.h"
#include "src/dsp/Hourglass.h"
#include "src/dsp/Lighthouse.h"
#include "src/dsp/Overdrive.h"
#include "src/dsp/Quartz.h"
#include "src/dsp/Reverb.h"
#include "src/dsp/RigParams.h"
#include "src/dsp/Soak.h"
#include "src/dsp/Wireless.h"

namespace k72 {

// What the chain asks of a pedal kernel. Construction gives its initial values; reset() clears the signal
// state and keeps coefficients and knob targets. The chain writes the public knob targets (already clamped and
// finite) in its control update. Nothing a kernel runs per sample or per chunk may allocate, lock, log or call
// the system.
template <typename K>
concept ChainStage = std::default_initializable<K> && requires(K k) {
  k.reset();
};

// A kernel with lines, filters or coefficients tied to the rate offers prepare(sampleRate), which sets them
// for the rate and ends with reset(); the chain's prepare calls it. A kernel whose only rate-dependent values
// are coefficients its configure() works out from the rate whenever the chain converts the controls (the first
// time right after prepare) has none, and the chain's prepare only resets it: the compressor's envelope times.
template <typename K>
concept RatePreparedStage = ChainStage<K> && requires(K k, float sampleRate) {
  k.prepare(sampleRate);
};

// One-sample kernels. Mono and stereo ones are blended by the chain with the engage amount and not called at
// or below kSilentEngage; an engaged one takes the amount itself, runs every frame (so its tail rings out)
// and its result is used as is.
template <typename K>
concept MonoSampleKernel = ChainStage<K> && requires(K k, float x) {
  { k.process(x) } -> std::same_as<float>;
};
template <typename K>
concept StereoSampleKernel = ChainStage<K> && requires(K k, float l, float r) {
  { k.process(l, r) } -> std::same_as<Stereo>;
};
template <typename K>
concept EngagedSampleKernel = ChainStage<K> && requires(K k, float l, float r, float e) {
  { k.process(l, r, e) } -> std::same_as<Stereo>;
};

// Chunk kernels: n <= kMaxChunk frames in place, bit for bit the same as their one-sample form frame by frame.
// A mono one takes the audible run's mid signal and is blended by the chain; a stereo one takes the frames'
// engage amounts e and blends (or, engaged, uses them) itself.
template <typename K>
concept MonoChunkKernel = MonoSampleKernel<K> && requires(K k, float* x, int n) {
  k.processBlock(x, n);
};
template <typename K>
concept ChunkKernel = ChainStage<K> && requires(K k, float* l, float* r, const float* e, int n) {
  k.processBlock(l, r, e, n);
};

class ChainKernel {
 public:
  static constexpr int kSlots = 10;
  // At or below this engage amount a blended pedal is skipped entirely (its state holds still).
  static constexpr float kSilentEngage = k72::kSilentEngage;
  // Ten empty slots.
  static constexpr uint64_t kEmptyOrder = 0xFFFFFFFFFFull;

  Compressor comp;
  static_assert(MonoSampleKernel<Compressor> && !RatePreparedStage<Compressor>);
  Overdrive drive;
  static_assert(MonoSampleKernel<Overdrive> && RatePreparedStage<Overdrive>);
  Fuzz fuzz;
  static_assert(MonoChunkKernel<Fuzz> && RatePreparedStage<Fuzz>);
  Chorus chorus;
  static_assert(ChunkKernel<Chorus> && StereoSampleKernel<Chorus> && RatePreparedStage<Chorus>);
  Delay delay;
  static_assert(ChunkKernel<Delay> && EngagedSampleKernel<Delay> && RatePreparedStage<Delay>);
  Quartz quartz;
  static_assert(StereoSampleKernel<Quartz> && RatePreparedStage<Quartz>);
  Soak soak;
  static_assert(ChunkKernel<Soak> && EngagedSampleKernel<Soak> && RatePreparedStage<Soak>);
  Caravan caravan;
  static_assert(ChunkKernel<Caravan> && StereoSampleKernel<Caravan> && RatePreparedStage<Caravan>);
  Lighthouse lighthouse;
  static_assert(ChunkKernel<Lighthouse> && StereoSampleKernel<Lighthouse> && RatePreparedStage<Lighthouse>);
  Hourglass hourglass;
  static_assert(EngagedSampleKernel<Hourglass> && RatePreparedStage<Hourglass>);
  Wireless wireless;
  static_assert(ChunkKernel<Wireless> && StereoSampleKernel<Wireless> && RatePreparedStage<Wireless>);
  Reverb reverb;
  static_assert(ChunkKernel<Reverb> && EngagedSampleKernel<Reverb> && RatePreparedStage<Reverb>);
  // The amp runs after the board, unblended: its chunk form takes no engage amounts.
  AmpSim amp;
  static_assert(StereoSampleKernel<AmpSim> && RatePreparedStage<AmpSim> &&
                requires(AmpSim a, float* l, float* r, int n) { a.processBlock(l, r, n); });

  float ampMix = 1.0f;
  bool ampMixPrimed = false;
  std::array<float, pedalKindCount> engageAmt{};
  float engageCoef = 0.006f;
  float sampleRate = 48000.0f;
  int controlCounter = 0;
  int32_t lastRevision = -1;
  int32_t lastFlush = 0;
  int32_t lastQzLapReset = 0, lastCvBellTap = 0, lastLhHornTap = 0, lastHgFlipTap = 0;
  // The board as copied from the parameter block once per render call.
  uint64_t order = kEmptyOrder;
  uint32_t mask = 0;

  // Allocates every line for the rate and leaves every kernel reset; the next sample converts
  // all controls. Not real-time safe. A rate that is not finite or positive counts as 48 kHz.
  void prepare(float sampleRate);

  // Clears every kernel's signal state; engage amounts, the amp crossfade, coefficients and the
  // request copies stay.
  void reset();

  // Once per render call: copies the board and resets when a flush was requested since the last call.
  void beginRender(const RigParams& params);

  // Frames through the board and the amp (in and out may be the same arrays). Input samples are
  // cleaned first (non-finite → 0, limited to ±kInputBound). The control update runs on the first
  // frame after prepare and every 16 frames after it; between updates the frames run as one chunk,
  // stage by stage. A chunk that comes out non-finite resets the chain and is replaced by silence. The result does not
  // depend on how the frames are split into calls, except for rounding in the impulse-response cabinet.
  void processBlock(const RigParams& params, const float* inL, const float* inR, float* outL, float* outR, int frames);

  // One stereo frame: processBlock of one frame. Prefer the block form on the render path.
  Stereo process(const RigParams& params, float l, float r);

  // Converts the block into kernel inputs when its revision moved (every value clamped to its
  // range, non-finite values replaced by the block's defaults), fires the one-shot requests and
  // runs the amp's control step.
  void updateControls(const RigParams& params);

 private:
  void runChunk(const RigParams& params, float* l, float* r, int n);
  void runSlot(int kind, float* l, float* r, const float* e, int n);
  void runAmp(const RigParams& params, float* l, float* r, int n);
  void convert(const RigParams& params);
  void fireOneShots(const RigParams& params);
  void controlAmp(const RigParams& params);
};

}  // namespace k72

// The signal chain: board pedals in packed order with engage smoothing, then the amp.
//
// What the chain expects of each themed kernel (Quartz, Soak, Caravan, Lighthouse, Hourglass,
// Wireless), in namespace k72, one header + source each in src/dsp/ named after the type:
//   - default construction gives the documented initial values and allocates nothing rate-dependent;
//   - void prepare(float sampleRate): sets every rate-dependent value, (re)allocates any delay line
//     whose length depends on the rate, and ends with reset();
//   - void reset(): clears the signal state, keeps coefficients and knob targets;
//   - Stereo process(float l, float r) for Quartz, Caravan, Lighthouse and Wireless (blended by the
//     chain with the engage amount; not called while that amount is <= 0.0005);
//     Stereo process(float l, float r, float engage) for Soak and Hourglass (called every sample
//     while on the board; the result is used as is). Stereo is the pair in src/dsp/DspMath.h;
//   - public knob targets that the chain's control update writes, already clamped to 0..1 and finite:
//       Quartz:     stepSamples, mix, lapLevel, swing, pattern (0..127); a lap reset sets
//                   lapWrite = lapFilled = lapPos = 0 and lapPosF = 0 directly
//       Soak:       temp, feedback, steamDepth, lpCoef, mix, bubbleAmt; gestures: holdActive (bool),
//                   geyser (float, set to 1 on release), stirTarget
//       Caravan:    pace, sway, mirage, bells, drone; gesture: tapPending (bool)
//       Lighthouse: beam, lens, fog, mix; gesture: hornOn (int samples), from sr
//       Hourglass:  grain, pour, turn, sift, mix; gesture: flipRemain (int samples), from sr
//       Wireless:   dial, drift, hiss, glow, mix
//     and a public float sr (the rate last given to prepare) on Lighthouse and Hourglass.
// Nothing in process may allocate, lock, log or call the system.
#pragma once

#include <array>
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

class ChainKernel {
 public:
  static constexpr int kSlots = 10;
  // At or below this engage amount a blended pedal is skipped entirely (its state holds still).
  static constexpr float kSilentEngage = k72::kSilentEngage;
  // Ten empty slots.
  static constexpr uint64_t kEmptyOrder = 0xFFFFFFFFFFull;

  Compressor comp;
  Overdrive drive;
  Fuzz fuzz;
  Chorus chorus;
  Delay delay;
  Quartz quartz;
  Soak soak;
  Caravan caravan;
  Lighthouse lighthouse;
  Hourglass hourglass;
  Wireless wireless;
  Reverb reverb;
  AmpSim amp;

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

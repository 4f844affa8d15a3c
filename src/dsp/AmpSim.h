// The amplifier: preamp with bright shelf and tone stack, spring reverb, tremolo, sagging power stage, cabinet.
#pragma once

#include <cstdint>
#include <vector>

#include "src/dsp/AmpControls.h"
#include "src/dsp/Biquad.h"
#include "src/dsp/CabIR.h"
#include "src/dsp/CabSim.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/EnvelopeFollower.h"
#include "src/dsp/SpringReverb.h"
#include "src/dsp/ToneStack.h"

namespace k72 {

// Per-channel filters hold both channels in vector lanes (left lane 0, right lane 1).
// The low-frequency filters (DC blocker, tone stack, the cabinet's low cut) run in double.
struct AmpSim {
  StereoBiquadD dc;     // DC blocker, high-pass 10 Hz (double: its pole sits next to 1)
  StereoBiquad bright;  // high shelf at 2 kHz, (1 - volume) x 7 dB
  ToneStack stack;
  CabSim cab;
  CabSim bassCab;
  bool bassSpeaker = false;
  std::vector<StereoCabIR> irBank;
  int32_t irIndex = 0;
  SpringReverb spring;
  EnvelopeFollower sag;
  double tremPhase = 0.0;
  float sr = 48000.0f;
  float preGain = 1.0f;
  float powerDrive = 1.0f;
  double tremInc = 0.0;
  float tremIntensity = 0.0f;
  float reverbDwell = 0.0f;
  float reverbMix = 0.0f;
  float master = 1.0f;
  float sagAttack = 0.0f, sagRelease = 0.0f;
  float lastVolume = -1.0f, lastTreble = -1.0f, lastBass = -1.0f;
  float tremGain = 1.0f;

  void prepare(float sampleRate);
  void reset();

  // Replaces the impulse-response bank (one stereo convolver per list, in order). Allocates: call
  // only while no render call runs. An index past the new bank falls back to the built-in cabinet.
  void setIRBank(const std::vector<std::vector<float>>& taps);

  // One control step (every 16 samples): knob-derived values, redesigns when the knobs moved,
  // the tremolo and the spring's wobble.
  void control(const AmpControls& c);

  Stereo process(float l, float r);

  // n <= kMaxChunk samples in place; l and r hold kMaxChunk floats. Stage by stage over the
  // chunk, with the same arithmetic per sample as a chunk of one.
  void processBlock(float* l, float* r, int n);
};

}  // namespace k72

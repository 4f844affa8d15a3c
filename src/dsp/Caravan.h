// Caravan: a loping stereo sway with heat-haze taps, camel footfalls, bells and an octave-down drone.
#pragma once

#include <cstdint>

#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"
#include "src/dsp/Smoothed.h"

namespace k72 {

struct Caravan {
  float sr = 48000.0f;
  // Knob targets from the chain's control update; the kernel smooths them.
  float pace = 0.45f, sway = 0.5f, mirage = 0.35f, bells = 0.4f, drone = 0.45f;
  Smoothed swayCur = 0.5f, mirageCur = 0.35f, bellsCur = 0.4f, droneCur = 0.45f;
  Smoothed paceHzCur = 0.87f;
  float knobCoef = 0.0f;
  double lopePhase = 0.0;  // cycles of the camel's gait
  int32_t prevHalf = 0;    // which half of the gait was last seen
  int32_t footIndex = 0;   // 0..7
  FracDelayLine line;      // 4096 samples: the haze taps
  double hazeP1 = 0.0, hazeP2 = 0.0;
  float mirageBase = 0.0f, mirageDepth = 0.0f;
  float bellEnv = 0.0f, bellRamp = 0.0f, bellRampStep = 0.0f, bellDecay = 0.0f;
  float bellP1 = 0.0f, bellP2 = 0.0f, bellInc1 = 0.0f, bellInc2 = 0.0f;
  float bellHit = 1.0f;  // detune of the current ring
  XorShift32 rng{122455};
  bool tapPending = false;  // set by the chain on a bell tap; rings at the next sample processed
  float thudEnv = 0.0f, thudPhase = 0.0f, thudInc = 0.0f, thudDecay = 0.0f;
  float droneEnv = 0.0f, droneAtk = 0.0f, droneRel = 0.0f;
  float flip = 1.0f;
  float preLP = 0.0f, preK = 0.0f;
  float signState = -1.0f;
  float dLP1 = 0.0f, dLP2 = 0.0f, dK1 = 0.0f, dK2 = 0.0f;

  Caravan();  // allocates the line and prepares for 48 kHz

  void prepare(float sampleRate);
  void reset();
  Stereo process(float l, float r);
  // The chain's form: frames above the silent engage amount, blended by it (BlendedRun.h). Any n;
  // the same result as process frame by frame.
  void processBlock(float* l, float* r, const float* e, int n);

  // A camel's foot lands: a thud, and a bell on the accented steps.
  void footfall();
  void strikeBell(float strength);

 private:
  // m (1 to kMaxChunk) frames from inL/inR to outL/outR; all four hold kMaxChunk floats (the
  // inputs past m are read but play no part).
  void render(const float* inL, const float* inR, float* outL, float* outR, int m);
};

}  // namespace k72

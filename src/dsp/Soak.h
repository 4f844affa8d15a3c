// Hot Springs: two cross-fed, modulated, darkened delay lines with hold, stir and a geyser on release.
#pragma once

#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"
#include "src/dsp/Smoothed.h"

namespace k72 {

struct Soak {
  FracDelayLine lineA, lineB;  // 16384 samples each at 48 kHz, more at higher rates
  float sr = 48000.0f;
  float baseA = 0.0f, baseB = 0.0f;  // line centres, samples
  double phase1 = 0.0, phase2 = 0.0;
  // Inputs from the chain's control update (targets; the kernel smooths them).
  float feedback = 0.7585f;
  float steamDepth = 70.56f;  // samples
  float lpCoef = 0.3117f;     // murk low-pass coefficient
  float mix = 0.45f;
  float bubbleAmt = 0.121f;
  // Gestures, written on every control tick.
  bool holdActive = false;
  float fbCurrent = 0.7585f;
  float fbUp = 0.0f, fbDown = 0.0f;
  float holdAmt = 0.0f;
  float holdUp = 0.0f, holdDown = 0.0f;
  float geyser = 0.0f;  // set to 1 when the held pool is released
  float geyserDecay = 0.0f;
  float geyserSweep = 0.0f;
  float stirTarget = 0.0f;
  Smoothed stirCur = 0.0f;
  float stirCoef = 0.0f;
  float stirDepth = 0.0f;
  float dryLPL = 0.0f, dryLPR = 0.0f;
  Smoothed steamCur = 70.56f;
  Smoothed mixCur = 0.45f;
  Smoothed lpCur = 0.3117f;
  Smoothed sweepCur = 0.0f;
  float knobCoef = 0.0f;
  float sweepCoef = 0.0f;
  float temp = 0.32f;  // input: temperature
  Smoothed tempCur = 0.32f;
  float wtL = 0.0f, wtR = 0.0f;  // tone filter states
  float kToneCold = 0.0f, kToneHot = 0.0f;
  float lpA = 0.0f, lpB = 0.0f;  // filtered line outputs
  float flip = 1.0f;
  float lastWash = 0.0f;
  float bubbleLP = 0.0f;

  Soak();  // allocates the lines and prepares for 48 kHz

  void prepare(float sampleRate);
  void reset();
  // Called every sample while on the board; e is the engage amount and only scales what enters
  // the lines, so a bypassed pool rings out on its own.
  Stereo process(float l, float r, float e);
  // n frames in place, the same as n calls of process, bit for bit.
  void processBlock(float* l, float* r, const float* e, int n);

 private:
  struct Chunk;

  // What the hold gesture moves toward: fully held or not at all.
  float holdTarget() const { return holdActive ? 1.0f : 0.0f; }
  // What the feedback moves toward: holding pushes the loop just past unity; the tanh in the lines keeps it
  // bounded.
  float feedbackTarget() const { return holdActive ? 1.012f : feedback; }

  Stereo tick(float l, float r, float e);
  bool controlsSettled() const;
  // processBlock over kMaxChunk frames; kSettled when controlsSettled() holds at its start. Its steps follow.
  template <bool kSettled>
  void runChunk(float* l, float* r, const float* e);
  void advanceControls(Chunk& c);
  template <bool kSettled>
  void advancePhases(Chunk& c);
  template <bool kSettled>
  bool planReads(Chunk& c) const;
  template <bool kSettled>
  void prepareFrames(Chunk& c, const float* l, const float* r, const float* e) const;
  template <bool kSettled>
  void runLinesAhead(Chunk& c);
  template <bool kSettled>
  void runLinesFrameByFrame(Chunk& c);
  template <bool kSettled>
  void shapeOutputs(Chunk& c);
};

}  // namespace k72

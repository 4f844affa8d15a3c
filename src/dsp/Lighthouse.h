// Lighthouse: a rotating lamp (Doppler, sweeping level and pan), a foggy echo bank and a fog horn.
#pragma once

#include <cstdint>

#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"
#include "src/dsp/Smoothed.h"

namespace k72 {

struct Lighthouse {
  float sr = 48000.0f;
  // Knob targets from the chain's control update.
  float beam = 0.35f, lens = 0.55f, fog = 0.25f, mix = 0.5f;
  Smoothed lensCur = 0.55f, fogCur = 0.25f, mixCur = 0.5f;
  float knobCoef = 0.0f;
  Smoothed rotHzCur = 0.55f;  // rotation speed, Hz; follows the beam knob with a heavy mass
  float massCoef = 0.0f;
  double rotPhase = 0.0;
  FracDelayLine line;  // Doppler line, 1024 samples
  float dopBase = 240.0f, dopDepth = 150.0f;
  FracDelayLine fogLine;  // 8192 samples at 48 kHz, more at higher rates
  double fogP1 = 0.0, fogP2 = 0.0;
  double fogInc1 = 0.0, fogInc2 = 0.0;  // the fog sweeps' phase steps, cycles per sample
  float fogLP = 0.0f, fogK = 0.0f;
  float hornEnv = 0.0f;
  int32_t hornOn = 0;  // samples of horn left; the chain sets trunc(1.2·sr) on a tap
  float hornAtk = 0.0f, hornRel = 0.0f;
  float hornP1 = 0.0f, hornP2 = 0.0f, hornInc1 = 0.0f, hornInc2 = 0.0f;
  float hornLP = 0.0f, hornK = 0.0f;

  Lighthouse();  // allocates the lines and prepares for 48 kHz

  void prepare(float sampleRate);
  void reset();
  Stereo process(float l, float r);
  // The chain's form: frames above the silent engage amount, blended by it (BlendedRun.h). The
  // same as process on each of those frames, one stage at a time over up to kMaxChunk of them.
  void processBlock(float* l, float* r, const float* e, int n);

 private:
  Stereo tick(float l, float r);
  float hornStep();
  // m <= kMaxChunk frames in a row: y = process(x) for each (the arrays hold kMaxChunk floats).
  void runFrames(const float* xl, const float* xr, float* yl, float* yr, int m);
};

}  // namespace k72

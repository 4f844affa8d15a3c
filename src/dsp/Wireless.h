// Wireless: an old AM radio — tube glow, a wandering band-pass station, static and pops, a small speaker.
#pragma once

#include <cstdint>

#include "src/dsp/DspMath.h"
#include "src/dsp/Smoothed.h"

namespace k72 {

struct Wireless {
  float sr = 48000.0f;
  // Knob targets from the chain's control update.
  float dial = 0.4f, drift = 0.3f, hiss = 0.35f, glow = 0.4f, mix = 0.5f;
  Smoothed dialCur = 0.4f, driftCur = 0.3f, hissCur = 0.35f, glowCur = 0.4f, mixCur = 0.5f;
  float knobCoef = 0.0f;
  float svfLow = 0.0f, svfBand = 0.0f;
  float svfQ = 0.2f;
  float walkTarget = 0.0f;
  Smoothed walkCur = 0.0f;  // tuning offset, octaves
  float fadeTarget = 0.0f;
  Smoothed fadeCur = 0.0f;  // fade depth
  int32_t walkIn = 0;       // samples to the next random step
  float walkCoef = 0.0f;
  XorShift32 rng{41466};
  float env = 0.0f, envAtk = 0.0f, envRel = 0.0f;
  float popEnv = 0.0f, popDecay = 0.0f;
  float hissLP = 0.0f, hissK = 0.0f;
  float spkLP = 0.0f, spkK = 0.0f;
  float spkHP = 0.0f, spkHPK = 0.0f;

  Wireless();  // prepares for 48 kHz

  void prepare(float sampleRate);
  void reset();
  Stereo process(float l, float r);
  // The chain's form: frames above the silent engage amount, blended by it (BlendedRun.h). The
  // same as process on each of those frames, one stage at a time over up to kMaxChunk of them.
  void processBlock(float* l, float* r, const float* e, int n);

  // The station's band-pass coefficient 2 sin(π fc / sr) for fc = 220 Hz · 2^octaves, fc held at
  // 0.16·sr at most (the filter turns unstable above); polynomial, within a few float steps of libm.
  static float dialCoef(float octaves, float sampleRate);

 private:
  Stereo tick(float l, float r);
  // m <= kMaxChunk frames in a row: y = process(x) for each (the arrays hold kMaxChunk floats).
  void runFrames(const float* xl, const float* xr, float* yl, float* yr, int m);
};

}  // namespace k72

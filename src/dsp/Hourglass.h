// Hourglass: grains cut from the last seconds of input, some an octave up, some reversed, and a flip.
#pragma once

#include <array>
#include <cstdint>

#include "src/dsp/DspMath.h"
#include "src/dsp/FracDelayLine.h"
#include "src/dsp/Smoothed.h"

namespace k72 {

struct Hourglass {
  struct Grain {
    int32_t age = 0;     // samples played
    int32_t len = 0;     // grain length, samples; 0 (or less) marks a free slot
    float delay = 0.0f;  // read delay, samples
    float drift = 0.0f;  // change of delay per sample
    float gl = 0.0f, gr = 0.0f;
    float amp = 0.0f;
  };

  float sr = 48000.0f;
  // Knob targets from the chain's control update.
  float grain = 0.45f, pour = 0.5f, turn = 0.25f, sift = 0.15f, mix = 0.4f;
  Smoothed mixCur = 0.4f;
  float knobCoef = 0.0f;
  FracDelayLine line;  // 131072 samples at 48 kHz, more at higher rates
  std::array<Grain, 8> grains{};
  int32_t spawnIn = 0;     // samples until the next grain; rests at 0
  int32_t flipRemain = 0;  // samples of an active flip; the chain sets trunc(2.4·sr) on a tap
  XorShift32 rng{369021};
  float endDelay = 130000.0f;  // a grain whose read reaches this far back ends early

  Hourglass();  // allocates the line

  void prepare(float sampleRate);
  void reset();
  // Called every sample while on the board; e scales what enters the line, so grains keep
  // pouring from what is left while the pedal is off.
  Stereo process(float l, float r, float e);
  void spawnGrain();
};

}  // namespace k72

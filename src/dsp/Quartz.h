// Quartz: a swung seven-day step gate that replays a pitched, crushed slice of the days it let through.
#pragma once

#include <cstdint>
#include <vector>

#include "src/dsp/DspMath.h"

namespace k72 {

struct Quartz {
  float sr = 48000.0f;
  // Inputs from the chain's control update.
  float stepSamples = 6000.0f;  // one day, samples
  float mix = 0.85f;            // how deep the gate cuts
  float lapLevel = 0.0f;        // level of the lap replay
  float swing = 0.0f;           // lengthens odd days, shortens even ones
  uint32_t pattern = 45;        // bit d set: day d lets the signal through

  float counter = 0.0f;  // samples since the day began
  int32_t step = 0;      // current day 0..6
  float gate = 1.0f;
  float gateUp = 0.007f;
  float gateDown = 0.0026f;

  // Lap memory: the days let through, mono. 8192 samples at 48 kHz, more at higher rates.
  std::vector<float> lap;
  int32_t lapMask = 0;
  int32_t lapWrite = 0;
  int32_t lapFilled = 0;  // samples recorded, at most the memory's size
  int32_t utaIndex = 0;   // index into the interval table
  float lapPosF = 0.0f;   // replay position within the slice
  float chipHold = 0.0f;
  int32_t chipCount = 0;
  float chipLP = 0.0f;
  float chipLPCoef = 0.35f;
  int32_t sliceStart = 0;
  int32_t sliceLenF = 0;
  float dcX = 0.0f, dcY = 0.0f;

  Quartz();

  // Sets the rate's coefficients, grows the lap memory when the rate needs it, then resets.
  void prepare(float sampleRate);
  void reset();
  Stereo process(float l, float r);
};

}  // namespace k72

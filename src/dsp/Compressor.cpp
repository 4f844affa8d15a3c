// Compressor knob conversion.
#include "src/dsp/Compressor.h"

#include "src/dsp/DspMath.h"

namespace k72 {

void Compressor::configure(float sustain, float levelKnob, float sr) {
  attackC = timeConstantCoef(0.008f, sr);
  const float releaseMs = 60.0f + 540.0f * sustain;
  // The floor matters because a negative time would drive the envelope away from its input.
  releaseC = timeConstantCoef((releaseMs > 0.01f ? releaseMs : 0.01f) * 0.001f, sr);
  thresholdDb = -15.0f - 20.0f * sustain;
  makeupDb = 18.0f * sustain;
  // Squared taper, applied ahead of the tanh: knob 0.5 gives gain 0.5, 1 gives 2.
  level = 2.0f * levelKnob * levelKnob;
}

}  // namespace k72

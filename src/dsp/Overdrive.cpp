// Overdrive filter designs and knob conversion.
#include "src/dsp/Overdrive.h"

#include "src/dsp/DspMath.h"

namespace k72 {

// Leaves the tone low-pass's coefficient as it was; that also depends on the rate, so configure
// must run again after a rate change.
void Overdrive::prepare(float sr) {
  dcBlock.setHighPass(15.0, 0.7, static_cast<double>(sr));
  hump.setHighPass(720.0f, 0.7f, sr);
  midPeak.setPeaking(800.0f, 0.8f, 2.0f, sr);
  reset();
}

void Overdrive::reset() {
  dcBlock.reset();
  hump.reset();
  toneLP.reset();
  midPeak.reset();
}

void Overdrive::configure(float drive, float tone, float levelKnob, float sr) {
  gain = 1.0f + 49.0f * drive * drive;
  // Equal knob steps give equal pitch steps: tone 0.5 lands at 500 * 2^1.5, about 1414 Hz.
  toneG = SVF::gainFor(500.0f * std::exp2(3.0f * tone), sr);
  toneLP.set(toneG, kToneDamping);
  level = 1.2f * levelKnob * levelKnob;
}

}  // namespace k72

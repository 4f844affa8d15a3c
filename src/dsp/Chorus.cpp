// Chorus sizing and knob conversion.
#include "src/dsp/Chorus.h"

#include <cmath>

namespace k72 {

namespace {

constexpr int32_t kMinLine = 16384;

}  // namespace

Chorus::Chorus() { line.prepare(kMinLine); }

void Chorus::prepare(float sr) {
  // Longest read: 1.3 x 20 ms lag plus 4 ms of sweep.
  const int32_t need = saturatingInt(0.031f * sr) + 16;
  if (line.capacity() < need) line.prepare(need);
  reset();
}

void Chorus::reset() {
  line.clear();
  phase = 0.0;
}

void Chorus::configure(float rate, float depthKnob, float lag, float blendKnob, float sr) {
  inc = 0.1 * std::pow(50.0, static_cast<double>(rate)) / static_cast<double>(sr);
  const float b = (5.0f + 15.0f * lag) * 0.001f;
  baseL = b * sr;
  baseR = 1.3f * b * sr;
  depth = 0.004f * depthKnob * sr;
  blend = blendKnob;
}

}  // namespace k72

// Hourglass: grain spawning (density, reverse, octave, pan) and the windowed grain reads.
#include "src/dsp/Hourglass.h"

#include <algorithm>
#include <cmath>

namespace k72 {

namespace {

constexpr int32_t kBaseLine = 131072;  // at 48 kHz
constexpr float kEndMargin = 1072.0f;  // 130000 samples at 48 kHz

}  // namespace

Hourglass::Hourglass() {
  line.prepare(kBaseLine);
  endDelay = static_cast<float>(line.capacity()) - kEndMargin;
}

void Hourglass::prepare(float sampleRate) {
  sr = sampleRate;
  // The farthest a grain reads: 1.15 s back plus a reversed 250 ms grain drifting at speed 3.
  const int32_t need = saturatingInt(2.2f * sr) + saturatingInt(kEndMargin);
  if (line.capacity() < need) line.prepare(need);
  endDelay = static_cast<float>(line.capacity()) - kEndMargin;
  knobCoef = timeConstantCoef(0.06f, sr);
  reset();
}

void Hourglass::reset() {
  line.clear();
  for (Grain& g : grains) g.len = 0;
  spawnIn = 0;
  flipRemain = 0;
  mixCur = mix;
}

void Hourglass::spawnGrain() {
  const float b = (0.03f + 0.22f * grain) * sr;  // 30 to 250 ms
  const float c = 0.4f + 3.6f * pour;            // density
  const int32_t wait = saturatingInt(b / c);
  spawnIn = wait < 65 ? 64 : wait;

  Grain* slot = nullptr;
  for (Grain& g : grains) {
    if (g.len <= 0) {
      slot = &g;
      break;
    }
  }
  if (slot == nullptr) return;  // all eight busy: nothing is dropped to make room

  // Reversed with probability turn, or 1 − turn while the glass is being flipped.
  const bool reverse = (flipRemain > 0) != (turn > rng.unitDraw());
  const bool octave = sift > rng.unitDraw();
  float speed = octave ? 2.0f : 1.0f;
  const float baseAmp = octave ? 0.55f : 0.7f;
  if (reverse) speed = -speed;
  const float u3 = rng.unitDraw();
  const float u4 = rng.unitDraw();

  const int32_t len = saturatingInt(b);
  if (len <= 0) return;  // a grain of no length leaves the slot free
  slot->age = 0;
  slot->len = len;
  const float lenF = static_cast<float>(len);
  slot->delay = 1.1f * sr * u3 + 0.05f * sr + lenF + std::max(0.0f, speed - 1.0f) * lenF;
  slot->drift = 1.0f - speed;  // the read point moves at the grain's speed
  const float v = 0.7f * (u4 - 0.5f);
  slot->gl = std::sqrt(0.5f * (1.0f - v));
  slot->gr = std::sqrt(0.5f * (1.0f + v));
  slot->amp = baseAmp / std::sqrt(std::max(c, 1.0f));
}

Stereo Hourglass::process(float l, float r, float e) {
  l = cleanSample(l);
  r = cleanSample(r);

  mixCur.step(mix, knobCoef);
  line.write(e * 0.5f * (l + r));
  if (flipRemain > 0) --flipRemain;
  // The countdown rests at 0 while nothing may spawn, so it can run for any time.
  if (spawnIn > 0) --spawnIn;
  if (spawnIn <= 0 && (e > 0.0005f || mixCur > 0.0005f)) spawnGrain();

  float sumL = 0.0f, sumR = 0.0f;
  for (Grain& g : grains) {
    if (g.len <= 0) continue;
    // Hann window: cos(2π·age/len) as the sine a quarter cycle on.
    const float w = 0.5f - 0.5f * sin2piApprox(static_cast<float>(g.age) / static_cast<float>(g.len) + 0.25f);
    const float s = line.read(std::max(2.0f, g.delay)) * w * g.amp;
    g.delay += g.drift;
    ++g.age;
    sumL += g.gl * s;
    sumR += g.gr * s;
    if (g.age >= g.len || g.delay >= endDelay) g.len = 0;
  }
  return {0.9f * mixCur * sumL + (1.0f - 0.55f * mixCur) * l, 0.9f * mixCur * sumR + (1.0f - 0.55f * mixCur) * r};
}

}  // namespace k72

// Quartz step gate, lap recording and the slice replay through a DC blocker and a 10-bit crusher.
#include "src/dsp/Quartz.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace k72 {

namespace {

constexpr int32_t kBaseLap = 8192;  // at 48 kHz

// Replay speeds of the interval table 0, −5, −9, −12, −4, 3, −9, −5 semitones.
const std::array<float, 8> kIntervalRate = [] {
  constexpr float semis[8] = {0.0f, -5.0f, -9.0f, -12.0f, -4.0f, 3.0f, -9.0f, -5.0f};
  std::array<float, 8> rates{};
  for (size_t i = 0; i < rates.size(); ++i) rates[i] = std::exp2(semis[i] / 12.0f);
  return rates;
}();

int32_t lapSizeFor(float sampleRate) {
  const float want = std::ceil(static_cast<float>(kBaseLap) * sampleRate / 48000.0f);
  int32_t n = kBaseLap;
  while (static_cast<float>(n) < want && n < (1 << 24)) n <<= 1;
  return n;
}

}  // namespace

Quartz::Quartz() {
  lap.assign(static_cast<size_t>(kBaseLap), 0.0f);
  lapMask = kBaseLap - 1;
}

void Quartz::prepare(float sampleRate) {
  sr = sampleRate;
  gateUp = timeConstantCoef(0.003f, sr);
  gateDown = timeConstantCoef(0.009f, sr);
  chipLPCoef = cornerCoef(3200.0f, sr);
  const int32_t size = lapSizeFor(sr);
  if (size > lapMask + 1) {
    lap.assign(static_cast<size_t>(size), 0.0f);
    lapMask = size - 1;
  }
  reset();
}

void Quartz::reset() {
  counter = 0.0f;
  step = 0;
  gate = 1.0f;
  lapWrite = lapFilled = utaIndex = 0;
  lapPosF = 0.0f;
  chipHold = 0.0f;
  chipCount = 0;
  chipLP = 0.0f;
  sliceStart = sliceLenF = 0;
  dcX = dcY = 0.0f;
  std::fill(lap.begin(), lap.end(), 0.0f);
}

Stereo Quartz::process(float l, float r) {
  l = cleanSample(l);
  r = cleanSample(r);
  const uint32_t week = pattern & 127u;
  if (week == 0 || week == 127) return {l, r};  // no day or every day: nothing to gate
  auto dayOn = [week](int32_t d) { return ((week >> d) & 1u) != 0; };

  counter += 1.0f;
  const float dayLength = stepSamples * ((step & 1) ? 1.0f + 0.5f * swing : 1.0f - 0.5f * swing);
  if (counter >= dayLength) {
    counter = 0.0f;
    const bool endedOn = dayOn(step);
    step = (step + 1) % 7;
    if (!dayOn(step)) {
      utaIndex = (utaIndex + 1) & 7;
      if (endedOn) {
        // Cut a new slice from the end of what was just recorded; the mask keeps the start
        // inside the memory however far back the slice reaches.
        lapPosF = 0.0f;
        sliceLenF = std::min(lapFilled, std::max(64, saturatingInt(stepSamples)));
        sliceStart = (lapWrite - sliceLenF) & lapMask;
      }
    }
  }

  if (dayOn(step)) {
    gate += gateUp * (1.0f - gate);
    lap[static_cast<size_t>(lapWrite)] = 0.5f * (l + r);
    lapWrite = (lapWrite + 1) & lapMask;
    lapFilled = std::min(lapFilled + 1, lapMask + 1);
  } else {
    gate += gateDown * (0.0f - gate);
  }

  float replay = 0.0f;
  if (gate < 0.995f && lapLevel > 0.001f && sliceLenF >= 65) {
    const float rate = kIntervalRate[static_cast<size_t>(utaIndex & 7)];
    const int32_t u = sliceLenF - 1;
    const float v = lapPosF >= static_cast<float>(u) ? 0.0f : lapPosF;  // the slice loops
    const int32_t w = static_cast<int32_t>(v);
    const float a = lap[static_cast<size_t>((sliceStart + w) & lapMask)];
    const float b = lap[static_cast<size_t>((sliceStart + std::min(u, w + 1)) & lapMask)];
    const float d = a + (v - static_cast<float>(w)) * (b - a);
    dcY = 0.995f * dcY + d - dcX;
    dcX = d;
    // A four-sample hold with 10-bit steps, rounded in float so no value can overflow.
    if (++chipCount > 3) {
      chipCount = 0;
      chipHold = std::round(1024.0f * dcY) / 1024.0f;
    }
    chipLP += chipLPCoef * (chipHold - chipLP);
    const float f = fastTanh(1.2f * chipLP);
    const float g = static_cast<float>(std::min(sliceLenF / 4, 256));
    const float window = std::max(0.0f, std::min({1.0f, v / g, static_cast<float>(u - w) / g}));
    replay = lapLevel * f * window;
    lapPosF = v + rate;
  }

  const float o = gate * mix + (1.0f - mix);
  const float z = (1.0f - gate) * replay * mix;
  return {o * l + z, o * r + z};
}

}  // namespace k72

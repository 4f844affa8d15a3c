// Amp preparation, reset, impulse-response bank, the control step and the block path.
#include "src/dsp/AmpSim.h"

#include <cmath>

#include "src/dsp/Simd.h"

namespace k72 {

namespace {

// The preamp's bias; its own tanh is subtracted so that silence stays at 0.
constexpr float kPreBiasIn = 0.2f;
const float kPreBias = fastTanh(kPreBiasIn);

}  // namespace

void AmpSim::prepare(float sampleRate) {
  sr = sampleRate;
  BiquadD d;
  d.setHighPass(10.0, 0.7, static_cast<double>(sr));
  dc.set(d);
  cab.configure(false, sr);
  bassCab.configure(true, sr);
  spring.prepare(sr);
  sagAttack = timeConstantCoef(0.005f, sr);
  sagRelease = timeConstantCoef(0.06f, sr);
  lastVolume = lastTreble = lastBass = -1.0f;
  tremPhase = 0.0;
  reset();
}

void AmpSim::reset() {
  dc.reset();
  bright.reset();
  stack.reset();
  cab.reset();
  bassCab.reset();
  for (StereoCabIR& ir : irBank) ir.reset();
  spring.reset();
  sag.reset();
  tremGain = 1.0f;
}

void AmpSim::setIRBank(const std::vector<std::vector<float>>& taps) {
  // Responses come at the render rate with unit energy. At twice the rate a cabinet spreads that
  // energy over twice the taps, which would raise its pass band by 3 dB; scaling by
  // sqrt(48000 / rate) keeps every rate as loud as 48 kHz (where the factor is exactly 1).
  const float levelAt48k = std::sqrt(48000.0f / sr);
  std::vector<StereoCabIR> bank;
  bank.reserve(taps.size());
  for (std::vector<float> t : taps) {
    if (levelAt48k != 1.0f)
      for (float& v : t) v *= levelAt48k;
    bank.emplace_back(t);
  }
  irBank = std::move(bank);
  if (irIndex > static_cast<int32_t>(irBank.size())) irIndex = 0;
}

void AmpSim::control(const AmpControls& c) {
  bassSpeaker = c.bassSpeaker;
  irIndex = c.cabIndex >= 1 && c.cabIndex <= static_cast<int32_t>(irBank.size()) ? c.cabIndex : 0;
  if (c.volume != lastVolume) {
    preGain = 0.5f * std::pow(60.0f, c.volume);
    Biquad d;
    d.setHighShelf(2000.0f, (1.0f - c.volume) * 7.0f, sr);
    bright.set(d);
    lastVolume = c.volume;
  }
  if (c.treble != lastTreble || c.bass != lastBass) {
    stack.update(c.treble, c.bass, sr);
    lastTreble = c.treble;
    lastBass = c.bass;
  }
  reverbDwell = c.dwell;
  reverbMix = c.reverb;
  powerDrive = 0.8f + 2.2f * c.volume;
  tremInc = (1.0 + 9.0 * static_cast<double>(c.tremSpeed)) / static_cast<double>(sr);
  tremIntensity = c.tremIntensity;
  master = 1.6f * c.master * c.master;

  tremPhase = advancePhase(tremPhase, 16.0 * tremInc);
  if (tremIntensity > 0.001f) {
    // The polynomial sine, within about 1e-7 of libm's.
    const double s = fastSin2Pi(tremPhase);
    tremGain = 1.0f - tremIntensity * static_cast<float>(((0.3 * s * s + s) / 1.3) * 0.5 + 0.5);
  } else {
    tremGain = 1.0f;
  }
  spring.advanceWobble();
}

Stereo AmpSim::process(float l, float r) {
  float bl[kMaxChunk] = {l}, br[kMaxChunk] = {r};
  processBlock(bl, br, 1);
  return {bl[0], br[0]};
}

K72_AVX2_CLONES
void AmpSim::processBlock(float* l, float* r, int n) {
  // DC blocker and bright shelf, both channels in the lanes. (Filter states live in locals: the
  // stores to l and r could otherwise alias them.)
  StereoBiquadD d = dc;
  StereoBiquad b = bright;
  for (int j = 0; j < n; ++j) {
    const V2d u = newestLast(d, V2d{static_cast<double>(l[j]), static_cast<double>(r[j])});
    const V4 v = newestLast(b, V4{static_cast<float>(u[0]), static_cast<float>(u[1]), 0.0f, 0.0f});
    l[j] = v[0];
    r[j] = v[1];
  }
  dc = d;
  bright = b;
  // Biased preamp, four samples at a time.
  const V4 g = splat4(0.25f * preGain);
  for (int j = 0; j < n; j += 4) {
    store4(l + j, tanhApprox(g * load4(l + j) + kPreBiasIn) - kPreBias);
    store4(r + j, tanhApprox(g * load4(r + j) + kPreBiasIn) - kPreBias);
  }
  ToneStack ts = stack;
  for (int j = 0; j < n; ++j) {
    const V2d s = ts(V2d{l[j], r[j]});
    l[j] = 3.2f * static_cast<float>(s[0]);
    r[j] = 3.2f * static_cast<float>(s[1]);
  }
  stack = ts;
  // Spring reverb on the mono sum; at or below 0.001 it does not run at all. (The chunk buffers
  // hold kMaxChunk floats, so the four-wide loops may run past n into scratch.)
  if (reverbMix > 0.001f) {
    float mono[kMaxChunk] = {}, eL[kMaxChunk] = {}, eR[kMaxChunk] = {};
    const V4 half = splat4(0.5f), mix = splat4(reverbMix);
    for (int j = 0; j < n; j += 4) store4(mono + j, (load4(l + j) + load4(r + j)) * half);
    spring.processBlock(mono, reverbDwell + 0.15f, eL, eR, n);
    for (int j = 0; j < n; j += 4) {
      store4(l + j, load4(l + j) + mix * load4(eL + j));
      store4(r + j, load4(r + j) + mix * load4(eR + j));
    }
  }
  // Tremolo, then the power stage: a louder signal (the sag envelope) lowers the drive and the
  // makeup restores part of the level.
  float env[kMaxChunk];
  const V4 tg = splat4(tremGain), half = splat4(0.5f);
  for (int j = 0; j < n; j += 4) {
    const V4 tl = load4(l + j) * tg, tr = load4(r + j) * tg;
    store4(l + j, tl);
    store4(r + j, tr);
    store4(env + j, (vabs(tl) + vabs(tr)) * half);
  }
  // The sag envelope: env moves the fraction ka of the way to a louder level and kr to a softer
  // one, written as env (1 - k) + v k with both outcomes made at once and the comparison choosing
  // (a lane select rather than a branch the signal would keep mispredicting), so that each sample
  // waits on one multiply-add of the one before. Only lane 0 counts.
  V4 e = splat4(sag.env);
  const V4 ka = splat4(sagAttack), kr = splat4(sagRelease), ra = 1.0f - ka, rr = 1.0f - kr;
  for (int j = 0; j < n; ++j) {
    const V4 v = splat4(env[j]);
    const V4 rise = e * ra + v * ka, fall = e * rr + v * kr;
    e = v > e ? rise : fall;
    env[j] = e[0];
  }
  sag.env = e[0];
  const V4 pd = splat4(powerDrive);
  for (int j = 0; j < n; j += 4) {
    const V4 k = 1.0f / (1.0f + 0.35f * load4(env + j) * pd);
    const V4 makeup = 1.0f + 0.3f * (1.0f - k);
    store4(l + j, tanhApprox(load4(l + j) * pd * k) * makeup);
    store4(r + j, tanhApprox(load4(r + j) * pd * k) * makeup);
  }
  // Cabinet: the bass voicing wins over an impulse response, which wins over the guitar voicing.
  if (bassSpeaker || irIndex < 1 || irIndex > static_cast<int32_t>(irBank.size())) {
    (bassSpeaker ? bassCab : cab).processBlock(l, r, n);
  } else {
    irBank[static_cast<std::size_t>(irIndex - 1)].processBlock(l, r, n);
  }
  const V4 m = splat4(master);
  for (int j = 0; j < n; j += 4) {
    store4(l + j, load4(l + j) * m);
    store4(r + j, load4(r + j) * m);
  }
}

}  // namespace k72

// Plucked-string synthesizer: command handling, voice excitation and the per-sample waveguide loop.
#include "src/dsp/StringBank.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/DspMath.h"

namespace k72 {

namespace {

constexpr int kGuitarOpen[6] = {40, 45, 50, 55, 59, 64};
constexpr float kGuitarDampBase[6] = {0.276f, 0.184f, 0.129f, 0.073f, 0.056f, 0.042f};
constexpr float kGuitarDecayBase[6] = {26.0f, 24.0f, 21.0f, 18.0f, 14.0f, 12.0f};
constexpr float kGuitarExcMixBase[6] = {0.5f, 0.55f, 0.62f, 0.68f, 0.74f, 0.78f};
constexpr float kGuitarTone[6] = {0.16f, 0.19f, 0.24f, 0.3f, 0.36f, 0.42f};
constexpr float kGuitarGain[6] = {1.5f, 1.4f, 1.25f, 1.1f, 1.0f, 0.95f};

constexpr int kBassOpen[4] = {28, 33, 38, 43};
constexpr float kBassLoopC[4] = {0.34f, 0.38f, 0.43f, 0.48f};
constexpr float kBassExcMixBase[4] = {0.34f, 0.38f, 0.43f, 0.48f};
constexpr float kBassTone[4] = {0.085f, 0.095f, 0.11f, 0.125f};
constexpr float kBassGain[4] = {1.0f, 0.97f, 0.94f, 0.9f};

// Pick-style factors: index 0 finger, 1 pick.
struct StyleFactors {
  float bassExciteLength;
  float pulseWidth;
  float guitarNoiseShare;
  float guitarExciteLevel;
  float bassNoiseShare;
  float bassExciteLevel;
};
constexpr StyleFactors kFinger{1.3f, 0.19f, 0.3f, 1.1f, 0.32f, 2.0f};
constexpr StyleFactors kPick{1.0f, 0.135f, 0.9f, 0.8f, 1.0f, 1.5f};

// 48 kHz loop memory; larger rates get the next power of two that holds the same time.
constexpr int32_t kBaseCapacity = 4096;
constexpr float kBaseRate = 48000.0f;

// Below this output level a voice counts as silent.
constexpr float kQuietLevel = 0.000015f;

int32_t capacityFor(float sampleRate) {
  const float want = std::ceil(static_cast<float>(kBaseCapacity) * sampleRate / kBaseRate);
  int32_t n = kBaseCapacity;
  while (static_cast<float>(n) < want) n <<= 1;
  return n;
}

// Linear read d samples behind the sample just written at index `written`.
[[gnu::always_inline]] inline float tapRead(const StringBank::StringVoice& v, int32_t written, float d) {
  float p = static_cast<float>(written) - d;
  if (p < 0.0f) p += static_cast<float>(v.mask + 1);
  const int32_t i = static_cast<int32_t>(p);
  const float t = p - static_cast<float>(i);
  return (1.0f - t) * v.buf[static_cast<size_t>(i & v.mask)] + t * v.buf[static_cast<size_t>((i + 1) & v.mask)];
}

}  // namespace

int StringBank::openNote(bool bass, int string) {
  if (bass) return kBassOpen[std::clamp(string, 0, 3)];
  return kGuitarOpen[std::clamp(string, 0, 5)];
}

StringBank::StringBank() {
  for (StringVoice& v : strings) {
    v.buf.assign(static_cast<size_t>(kBaseCapacity), 0.0f);
    v.mask = kBaseCapacity - 1;
  }
}

void StringBank::prepare(float sampleRate) {
  // Hosts run 44.1 to 192 kHz; anything unusable falls back to 48 kHz.
  engineRate_ = std::isfinite(sampleRate) && sampleRate > 0.0f ? clampf(sampleRate, 8000.0f, 384000.0f) : kBaseRate;
  const int32_t cap = capacityFor(engineRate_);
  maxLoop_ = static_cast<float>(cap - 8);
  quietLimit_ = saturatingInt(std::trunc(engineRate_)) / 2;
  for (StringVoice& v : strings) {  // voices restart silent at the new rate
    v = StringVoice{};
    v.buf.assign(static_cast<size_t>(cap), 0.0f);
    v.mask = cap - 1;
  }
  coilDesigned_ = false;
  coil.reset();
  coilDCIn_ = coilDCOut_ = 0.0f;
}

void StringBank::pluck(int string, float midi, float gain) { post({StringCmd::kPluck, string, midi, gain}); }

void StringBank::slide(int string, float midi) { post({StringCmd::kSlide, string, midi, 0.0f}); }

void StringBank::bend(int string, float cents) { post({StringCmd::kBend, string, cents, 0.0f}); }

void StringBank::damp(int string) { post({StringCmd::kDamp, string, 0.0f, 0.0f}); }

void StringBank::post(const StringCmd& cmd) {
  std::lock_guard<std::mutex> lock(pluckLock_);
  if (pendingCount_ < kQueueCapacity) pendingCmds_[static_cast<size_t>(pendingCount_++)] = cmd;
}

void StringBank::postFromRender(const StringCmd& cmd) {
  if (renderCount_ < kQueueCapacity) renderCmds_[static_cast<size_t>(renderCount_++)] = cmd;
}

void StringBank::setBass(bool b) {
  if (b == isBass()) return;
  for (int s = 0; s < kStrings; ++s) damp(s);
  bass_.store(b, std::memory_order_relaxed);
}

void StringBank::drainCommands() {
  redesignCoil();
  int taken = 0;
  {
    // Another thread's commands wait for the next call when it holds the lock; the render
    // thread's own never wait, so a busy lock cannot fill their queue and drop a release.
    std::unique_lock<std::mutex> lock(pluckLock_, std::try_to_lock);
    if (lock.owns_lock()) {
      taken = pendingCount_;
      std::copy_n(pendingCmds_.begin(), taken, takenCmds_.begin());
      pendingCount_ = 0;
    }
  }
  for (int i = 0; i < taken; ++i) handle(takenCmds_[static_cast<size_t>(i)]);
  for (int i = 0; i < renderCount_; ++i) handle(renderCmds_[static_cast<size_t>(i)]);
  renderCount_ = 0;
}

void StringBank::handle(const StringCmd& cmd) {
  if (cmd.string < 0 || cmd.string >= kStrings) return;
  if (!std::isfinite(cmd.value) || !std::isfinite(cmd.value2)) return;
  StringVoice& v = strings[static_cast<size_t>(cmd.string)];
  const float sr = engineRate_;
  switch (cmd.kind) {
    case StringCmd::kPluck:
      handlePluck(cmd.string, cmd.value, cmd.value2);
      break;
    case StringCmd::kSlide:
      v.dTarget = loopLength(cmd.value, v);
      v.glide = 0.0012f;
      v.baseMidi = cmd.value;
      break;
    case StringCmd::kBend:
      v.dTarget = loopLength(v.baseMidi + cmd.value / 100.0f, v);
      v.glide = 0.004f;
      break;
    case StringCmd::kDamp:
      // The loop gain that takes 60 dB off in 0.12 s; a faster decay is left alone.
      v.fb = std::min(v.fb, std::pow(10.0f, -3.0f * std::max(v.dTarget, 8.0f) / (0.12f * sr)));
      break;
    default:
      break;
  }
}

float StringBank::period(float midi) const { return engineRate_ * std::exp2((69.0f - midi) / 12.0f) / 440.0f; }

float StringBank::clampedPeriod(float midi) const { return clampf(period(midi), 8.0f, maxLoop_); }

// The loop filters delay the signal too; their delays come off the loop so it sounds at pitch.
float StringBank::loopLength(float midi, const StringVoice& v) const {
  float len = clampedPeriod(midi);
  if (v.loopC > 0.0f) {
    len -= (1.0f - v.loopC) / v.loopC;
    len -= v.damp;
    len = std::max(len, 8.0f);
  } else if (v.pulse) {
    len -= v.damp;
    len = std::max(len, 8.0f);
  }
  return len;
}

float StringBank::drawLcg() {
  pluckSeed_ = pluckSeed_ * 1664525u + 1013904223u;
  return static_cast<float>(static_cast<int32_t>(pluckSeed_)) / 2147483648.0f;
}

void StringBank::handlePluck(int s, float midi, float strength) {
  const bool bass = isBass();
  if (bass && s >= 4) return;
  StringVoice& v = strings[static_cast<size_t>(s)];
  const float sr = engineRate_;
  const float g = clampf(strength, 0.0f, 1.0f);
  const StyleFactors& style = pluckStyle.load(std::memory_order_relaxed) == 0 ? kFinger : kPick;

  v.loopC = bass ? kBassLoopC[s] : 0.0f;
  v.pulse = !bass;
  const float openPeriod = period(static_cast<float>(openNote(bass, s)));
  v.openLen = clampf(openPeriod, 8.0f, maxLoop_);
  const float pm = clampedPeriod(midi);
  v.damp = bass ? 0.1f : std::min(pm / v.openLen, 1.6f) * kGuitarDampBase[s];
  v.loopLP = 0.0f;

  const float len = loopLength(midi, v);
  v.dTarget = len;
  v.dLen = (1.0f - (bass ? 0.012f : 0.006f) * g) * len;  // starts slightly sharp and settles
  v.glide = 0.0007f;
  v.exciteLeft = v.exciteTotal = saturatingInt(std::max(len, 0.0012f * sr) * style.bassExciteLength);
  v.lastRead = 0.0f;
  v.excPrev = 0.0f;
  // A re-plucked string mutes its old vibration over one period while the new one starts.
  v.hushTotal = saturatingInt(len);
  v.hush = v.active ? v.hushTotal : 0;

  if (bass) {
    const float decaySeconds = std::max(1.0f, 22.0f * std::sqrt(41.2f * len / sr));
    v.fb = std::pow(10.0f, -3.0f * len / (sr * decaySeconds));
    v.excMix = std::min(0.95f, (0.7f + 0.4f * g) * style.bassNoiseShare * kBassExcMixBase[s]);
    v.excAmp = (0.4f + 0.8f * g) * style.bassExciteLevel;
    v.tone = kBassTone[s];
    v.gain = kBassGain[s];
    v.pickTap = 0.17f * (openPeriod < maxLoop_ ? std::max(openPeriod, 8.0f) : maxLoop_);
  } else {
    const float decaySeconds = std::max(1.0f, std::min(1.3f, std::sqrt(pm / v.openLen)) * kGuitarDecayBase[s]);
    v.fb = std::pow(10.0f, -3.0f * len / (sr * decaySeconds));
    const float r = drawLcg();
    v.beta = clampf((v.openLen / pm) * style.pulseWidth * (1.0f + 0.07f * r), 0.04f, 0.5f);
    v.pickN = std::max(1, saturatingInt(len * v.beta));
    v.exciteLeft = v.exciteTotal = saturatingInt(len);
    v.e1 = v.e2 = 0.0f;
    v.excMix = std::min(0.95f, (0.7f + 0.4f * g) * style.guitarNoiseShare * kGuitarExcMixBase[s]);
    v.excAmp = 0.19f * (0.4f + 0.8f * g) * style.guitarExciteLevel;
    v.edge = 1.0f - std::pow(1.0f - v.excMix, kBaseRate / sr);
    v.tone = kGuitarTone[s];
    v.gain = kGuitarGain[s];
    v.pickTap = 0.0f;
  }
  v.active = true;
  v.life = saturatingInt(std::trunc(sr)) * 60;  // a voice sounds at most a minute
  v.quiet = 0;
  v.baseMidi = midi;
}

void StringBank::redesignCoil() {
  // Each input is compared on its own: a summed key would miss small moves of one of them.
  const int32_t pickup = pluckPickup.load(std::memory_order_relaxed);
  const float tone = sanitize(pluckToneKnob.load(std::memory_order_relaxed), 0.0f, 1.0f, 0.7f);
  const float sr = engineRate_;
  if (coilDesigned_ && pickup == coilPickup_ && tone == coilTone_ && sr == coilRate_) return;
  coilDesigned_ = true;
  coilPickup_ = pickup;
  coilTone_ = tone;
  coilRate_ = sr;
  const float t = std::min(1.0f, tone / 0.7f);
  float base = 4100.0f, q = 0.95f;
  if (pickup == 0) {
    base = 3500.0f;
    q = 0.75f;
  } else if (pickup == 2) {
    base = 4600.0f;
    q = 1.25f;
  }
  coil.setLowPass((0.22f + 0.78f * t) * base, q * t + 0.75f, sr);  // keeps its history
}

float StringBank::voiceSample(StringVoice& v, int32_t pickup, float toneKnob, float volume) {
  const float sr = engineRate_;
  float* const b = v.buf.data();
  const int32_t mask = v.mask;

  v.dLen += v.glide * (v.dTarget - v.dLen);
  float x = static_cast<float>(v.w) - v.dLen;
  if (x < 0.0f) x += static_cast<float>(mask + 1);
  const int32_t xi = static_cast<int32_t>(x);
  const float f = x - static_cast<float>(xi);
  const int32_t i = xi & mask;
  const float y0 = b[i];
  const float y1 = b[(i + 1) & mask];
  float read;
  if (v.pulse) {
    // Four-point Lagrange over i − 1 … i + 2: a bright string needs more than a linear read.
    const float ym1 = b[(i - 1) & mask];
    const float y2 = b[(i + 2) & mask];
    // The same cubic in powers of f.
    const float c1 = y1 - (1.0f / 3.0f) * ym1 - 0.5f * y0 - (1.0f / 6.0f) * y2;
    const float c2 = 0.5f * (ym1 + y1) - y0;
    const float c3 = (1.0f / 6.0f) * (y2 - ym1) + 0.5f * (y0 - y1);
    read = ((c3 * f + c2) * f + c1) * f + y0;
  } else {
    read = y0 + f * (y1 - y0);
  }
  const float y = v.damp * v.lastRead + (1.0f - v.damp) * read;
  v.lastRead = read;

  float s;
  if (v.loopC > 0.0f) {
    v.loopLP += v.loopC * (y - v.loopLP);
    s = v.fb * v.loopLP;
  } else {
    s = v.fb * y;
  }
  if (v.hush > 0) {
    // The old vibration falls to a tenth within 0.5 ms and stays there for one period.
    const float fall = static_cast<float>(v.hushTotal - v.hush) / (0.0005f * sr);
    s *= 0.1f + 0.9f * std::max(0.0f, 1.0f - fall);
    --v.hush;
  }
  if (v.exciteLeft > 0) {
    const int32_t elapsed = v.exciteTotal - v.exciteLeft;
    if (v.pulse) {
      // A zero-mean pulse over one period plus 4 ms of pick noise.
      const float target = elapsed < v.pickN ? 1.0f - v.beta : -v.beta;
      v.e1 += v.edge * (target - v.e1);
      v.e2 += v.edge * (v.e1 - v.e2);
      const float r = drawLcg();
      const float nv = std::max(0.0f, 1.0f - static_cast<float>(elapsed) / (0.004f * sr));
      s += v.excAmp * (v.e2 + 0.1f * r * v.excMix * nv * nv);
    } else {
      const float r = drawLcg();
      v.excPrev = (1.0f - v.excMix) * v.excPrev + v.excMix * r;
      const float q = static_cast<float>(v.exciteLeft) / static_cast<float>(v.exciteTotal < 2 ? 1 : v.exciteTotal);
      s += v.excAmp * v.excPrev * q * q;
    }
    --v.exciteLeft;
  }

  const int32_t written = v.w;
  b[written] = s;
  v.w = (written + 1) & mask;
  --v.life;

  float z, e;
  if (v.pickTap > 0.0f) {
    const float u = s - 0.8f * tapRead(v, written, std::min(0.9f * v.dLen, v.pickTap));
    v.dcOut = (u - v.dcIn) + 0.9975f * v.dcOut;
    v.dcIn = u;
    z = v.dcOut;
    e = 0.85f;
  } else {
    // Comb taps at fixed places on the string (0.13 and 0.45 of the open string's period, at
    // most 0.9 of the loop): they stay put as the fret shortens the loop.
    float nearTap = 0.13f * v.dLen, farTap = 0.45f * v.dLen;
    if (v.pulse) {
      const float open = v.openLen * std::min(1.0f, 0.125f * v.dLen);  // loops under 8 count as 8
      nearTap = std::min(0.9f * v.dLen, 0.13f * open);
      farTap = std::min(0.9f * v.dLen, 0.45f * open);
    }
    if (pickup == 0) {
      z = s - 0.55f * tapRead(v, written, farTap);
      e = 0.72f;
    } else if (pickup == 2) {
      z = s - 0.85f * tapRead(v, written, nearTap);
      e = 1.0f;
    } else {
      z = s - 0.45f * tapRead(v, written, nearTap) - 0.35f * tapRead(v, written, farTap);
      e = 0.88f;
    }
  }
  v.lp += std::min(0.9f, (0.35f + 1.8f * toneKnob) * e * v.tone) * (z - v.lp);
  const float out = v.gain * v.lp * volume;

  if (std::fabs(v.lp) < kQuietLevel) {
    if (++v.quiet > quietLimit_) v.active = false;
  } else {
    v.quiet = 0;
  }
  if (v.life <= 0) v.active = false;
  return out;
}

float StringBank::renderSample() {
  const int32_t pickup = pluckPickup.load(std::memory_order_relaxed);
  const float tone = sanitize(pluckToneKnob.load(std::memory_order_relaxed), 0.0f, 1.0f, 0.7f);
  const float volume = sanitize(pluckVolume.load(std::memory_order_relaxed), 0.0f, 1.0f, 0.85f);
  float sum = 0.0f;
  for (StringVoice& v : strings) {
    if (v.active) sum += voiceSample(v, pickup, tone, volume);
  }
  if (isBass()) return sum;
  const float h = coil.process(sum);
  const float out = (h - coilDCIn_) + 0.9985f * coilDCOut_;
  coilDCIn_ = h;
  coilDCOut_ = out;
  return out;
}

}  // namespace k72

// Plucked-string synthesizer: command handling, voice excitation and the per-sample waveguide loop.
#include "src/dsp/StringBank.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "src/dsp/DspMath.h"
#include "src/dsp/StandardTuning.h"

namespace k72 {

namespace {

constexpr float kGuitarDampBase[6] = {0.276f, 0.184f, 0.129f, 0.073f, 0.056f, 0.042f};
constexpr float kGuitarDecayBase[6] = {26.0f, 24.0f, 21.0f, 18.0f, 14.0f, 12.0f};
constexpr float kGuitarExcMixBase[6] = {0.5f, 0.55f, 0.62f, 0.68f, 0.74f, 0.78f};
constexpr float kGuitarTone[6] = {0.16f, 0.19f, 0.24f, 0.3f, 0.36f, 0.42f};
constexpr float kGuitarGain[6] = {1.5f, 1.4f, 1.25f, 1.1f, 1.0f, 0.95f};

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

}  // namespace

int StringBank::openNote(bool bass, int string) {
  if (bass) return kBassTuning[std::size_t(std::clamp(string, 0, 3))];
  return kGuitarTuning[std::size_t(std::clamp(string, 0, 5))];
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
  pluckSeed_ = kSeed;
  {
    // What other threads posted while nothing rendered (a strum on a deactivated unit) belongs to
    // the sound before: it would otherwise play, delays and all, after the next start.
    std::lock_guard<std::mutex> lock(pluckLock_);
    pendingCount_ = 0;
    lateSet_ = 0;
  }
  renderCount_ = 0;
  scheduledCount_ = 0;
  nextDue_ = UINT64_MAX;
  frame_ = 0;
}

void StringBank::pluck(int string, float midi, float gain, float delay) {
  post({StringCmd::kPluck, string, midi, gain, delay});
}

void StringBank::slide(int string, float midi) { post({StringCmd::kSlide, string, midi, 0.0f}); }

void StringBank::bend(int string, float cents) { post({StringCmd::kBend, string, cents, 0.0f}); }

void StringBank::damp(int string) { post({StringCmd::kDamp, string, 0.0f, 0.0f}); }

void StringBank::post(const StringCmd& cmd) { post(std::span<const StringCmd>(&cmd, 1)); }

void StringBank::post(std::span<const StringCmd> cmds) {
  std::lock_guard<std::mutex> lock(pluckLock_);
  for (const StringCmd& cmd : cmds) {
    if (pendingCount_ < kQueueCapacity) {
      pendingCmds_[static_cast<size_t>(pendingCount_++)] = cmd;
      continue;
    }
    // A full queue still takes what leaves a string silent or at its pitch: its damp and the bend
    // that came last (an earlier bend is only a step on the way).
    if (cmd.string < 0 || cmd.string >= kStrings) continue;
    if (cmd.kind != StringCmd::kBend && cmd.kind != StringCmd::kDamp) continue;
    const int slot = cmd.string + (cmd.kind == StringCmd::kDamp ? kStrings : 0);
    lateCmds_[static_cast<size_t>(slot)] = cmd;
    lateSet_ |= 1u << slot;
  }
}

void StringBank::postFromRender(const StringCmd& cmd) {
  // Every command is taken at the frame of this render call's drain, so playing a full queue now
  // plays it at the same frame, in the same order.
  if (renderCount_ == kQueueCapacity) drainCommands();
  renderCmds_[static_cast<size_t>(renderCount_++)] = cmd;
}

void StringBank::setBass(bool b) {
  if (b == isBass()) return;
  for (int s = 0; s < kStrings; ++s) damp(s);
  bass_.store(b, std::memory_order_relaxed);
}

void StringBank::drainCommands() {
  redesignCoil();
  int taken = 0;
  uint32_t late = 0;
  {
    // Another thread's commands wait for the next call when it holds the lock; the render
    // thread's own never wait, so a busy lock cannot fill their queue and drop a release.
    std::unique_lock<std::mutex> lock(pluckLock_, std::try_to_lock);
    if (lock.owns_lock()) {
      taken = pendingCount_;
      std::copy_n(pendingCmds_.begin(), taken, takenCmds_.begin());
      pendingCount_ = 0;
      late = lateSet_;
      takenLate_ = lateCmds_;
      lateSet_ = 0;
    }
  }
  for (int i = 0; i < taken; ++i) take(takenCmds_[static_cast<size_t>(i)]);
  for (int slot = 0; slot < 2 * kStrings; ++slot)  // each string's bend, then the damps
    if ((late & (1u << slot)) != 0) take(takenLate_[static_cast<size_t>(slot)]);
  for (int i = 0; i < renderCount_; ++i) take(renderCmds_[static_cast<size_t>(i)]);
  renderCount_ = 0;
}

void StringBank::take(const StringCmd& cmd) {
  if (!std::isfinite(cmd.delay)) return;
  const int64_t frames = saturatingInt<int64_t>(std::round(double(cmd.delay) * double(engineRate_)));
  if (frames <= 0) {
    handle(cmd);
    return;
  }
  if (scheduledCount_ >= kQueueCapacity) return;
  const uint64_t due = frame_ + static_cast<uint64_t>(frames);
  scheduled_[static_cast<size_t>(scheduledCount_++)] = {due, cmd};
  nextDue_ = std::min(nextDue_, due);
}

void StringBank::playDue() {
  int kept = 0;
  uint64_t next = UINT64_MAX;
  for (int i = 0; i < scheduledCount_; ++i) {
    const Scheduled s = scheduled_[static_cast<size_t>(i)];
    if (s.due <= frame_) {
      handle(s.cmd);
    } else {
      scheduled_[static_cast<size_t>(kept++)] = s;
      next = std::min(next, s.due);
    }
  }
  scheduledCount_ = kept;
  nextDue_ = next;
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

namespace {

// What a voice's step changes, held in locals (registers) while a voice runs a stretch of samples;
// the names are the voice's own, so one step serves both.
struct VoiceState {
  float dLen, lastRead, loopLP, lp, dcIn, dcOut, e1, e2, excPrev;
  int32_t w, hush, exciteLeft, life, quiet;
  bool active;

  explicit VoiceState(const StringBank::StringVoice& v)
      : dLen(v.dLen),
        lastRead(v.lastRead),
        loopLP(v.loopLP),
        lp(v.lp),
        dcIn(v.dcIn),
        dcOut(v.dcOut),
        e1(v.e1),
        e2(v.e2),
        excPrev(v.excPrev),
        w(v.w),
        hush(v.hush),
        exciteLeft(v.exciteLeft),
        life(v.life),
        quiet(v.quiet),
        active(v.active) {}

  void storeTo(StringBank::StringVoice& v) const {
    v.dLen = dLen;
    v.lastRead = lastRead;
    v.loopLP = loopLP;
    v.lp = lp;
    v.dcIn = dcIn;
    v.dcOut = dcOut;
    v.e1 = e1;
    v.e2 = e2;
    v.excPrev = excPrev;
    v.w = w;
    v.hush = hush;
    v.exciteLeft = exciteLeft;
    v.life = life;
    v.quiet = quiet;
    v.active = active;
  }
};

// What every sample reads and nothing changes while a voice runs a stretch, as locals: the loop
// memory's stores cannot alias them. (The excitation's settings are read from the voice.)
struct VoiceConsts {
  const float* buf;
  int32_t mask;
  float dTarget, glide, damp, fb, loopC, pickTap, openLen, tone, gain;
  bool pulse;

  explicit VoiceConsts(const StringBank::StringVoice& v)
      : buf(v.buf.data()),
        mask(v.mask),
        dTarget(v.dTarget),
        glide(v.glide),
        damp(v.damp),
        fb(v.fb),
        loopC(v.loopC),
        pickTap(v.pickTap),
        openLen(v.openLen),
        tone(v.tone),
        gain(v.gain),
        pulse(v.pulse) {}
};

}  // namespace

// The output low-pass coefficient of a voice: brighter with the tone knob, by pickup.
template <typename Consts>
[[gnu::always_inline]] inline float outputCoef(const Consts& c, int32_t pickup, float toneKnob) {
  const float e = c.pickTap > 0.0f ? 0.85f : (pickup == 0 ? 0.72f : (pickup == 2 ? 1.0f : 0.88f));
  return std::min(0.9f, (0.35f + 1.8f * toneKnob) * e * c.tone);
}

// One sample of one voice v: st holds what the step changes, c what it reads every sample (the
// voice itself for a single sample, locals for a stretch); b is the voice's loop memory, lpCoef
// from outputCoef.
template <typename State, typename Consts>
[[gnu::always_inline]] inline float StringBank::voiceStep(const StringVoice& v, State& st, const Consts& c, float* b,
                                                          int32_t pickup, float lpCoef, float volume) {
  const float sr = engineRate_;
  const int32_t mask = c.mask;
  // Linear read d samples behind the sample just written at index `written`.
  const auto tapRead = [b, mask](int32_t written, float d) {
    float p = static_cast<float>(written) - d;
    if (p < 0.0f) p += static_cast<float>(mask + 1);
    const int32_t i = static_cast<int32_t>(p);
    const float t = p - static_cast<float>(i);
    return (1.0f - t) * b[i & mask] + t * b[(i + 1) & mask];
  };

  st.dLen += c.glide * (c.dTarget - st.dLen);
  float x = static_cast<float>(st.w) - st.dLen;
  if (x < 0.0f) x += static_cast<float>(mask + 1);
  const int32_t xi = static_cast<int32_t>(x);
  const float f = x - static_cast<float>(xi);
  const int32_t i = xi & mask;
  const float y0 = b[i];
  const float y1 = b[(i + 1) & mask];
  float read;
  if (c.pulse) {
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
  const float y = c.damp * st.lastRead + (1.0f - c.damp) * read;
  st.lastRead = read;

  float s;
  if (c.loopC > 0.0f) {
    st.loopLP += c.loopC * (y - st.loopLP);
    s = c.fb * st.loopLP;
  } else {
    s = c.fb * y;
  }
  if (st.hush > 0) {
    // The old vibration falls to a tenth within 0.5 ms and stays there for one period.
    const float fall = static_cast<float>(v.hushTotal - st.hush) / (0.0005f * sr);
    s *= 0.1f + 0.9f * std::max(0.0f, 1.0f - fall);
    --st.hush;
  }
  if (st.exciteLeft > 0) {
    const int32_t elapsed = v.exciteTotal - st.exciteLeft;
    if (c.pulse) {
      // A zero-mean pulse over one period plus 4 ms of pick noise.
      const float target = elapsed < v.pickN ? 1.0f - v.beta : -v.beta;
      st.e1 += v.edge * (target - st.e1);
      st.e2 += v.edge * (st.e1 - st.e2);
      const float r = drawLcg();
      const float nv = std::max(0.0f, 1.0f - static_cast<float>(elapsed) / (0.004f * sr));
      s += v.excAmp * (st.e2 + 0.1f * r * v.excMix * nv * nv);
    } else {
      const float r = drawLcg();
      st.excPrev = (1.0f - v.excMix) * st.excPrev + v.excMix * r;
      const float q = static_cast<float>(st.exciteLeft) / static_cast<float>(v.exciteTotal < 2 ? 1 : v.exciteTotal);
      s += v.excAmp * st.excPrev * q * q;
    }
    --st.exciteLeft;
  }

  const int32_t written = st.w;
  b[written] = s;
  st.w = (written + 1) & mask;
  --st.life;

  float z;
  if (c.pickTap > 0.0f) {
    const float u = s - 0.8f * tapRead(written, std::min(0.9f * st.dLen, c.pickTap));
    st.dcOut = (u - st.dcIn) + 0.9975f * st.dcOut;
    st.dcIn = u;
    z = st.dcOut;
  } else {
    // Comb taps at fixed places on the string (0.13 and 0.45 of the open string's period, at
    // most 0.9 of the loop): they stay put as the fret shortens the loop.
    float nearTap = 0.13f * st.dLen, farTap = 0.45f * st.dLen;
    if (c.pulse) {
      const float open = c.openLen * std::min(1.0f, 0.125f * st.dLen);  // loops under 8 count as 8
      nearTap = std::min(0.9f * st.dLen, 0.13f * open);
      farTap = std::min(0.9f * st.dLen, 0.45f * open);
    }
    if (pickup == 0) {
      z = s - 0.55f * tapRead(written, farTap);
    } else if (pickup == 2) {
      z = s - 0.85f * tapRead(written, nearTap);
    } else {
      z = s - 0.45f * tapRead(written, nearTap) - 0.35f * tapRead(written, farTap);
    }
  }
  st.lp += lpCoef * (z - st.lp);
  const float out = c.gain * st.lp * volume;

  if (std::fabs(st.lp) < kQuietLevel) {
    if (++st.quiet > quietLimit_) st.active = false;
  } else {
    st.quiet = 0;
  }
  if (st.life <= 0) st.active = false;
  return out;
}

// n samples of one voice into out[0..n), its state in locals for the run. The run stops where
// the voice falls silent, leaving out from there untouched. Returns the samples rendered.
int StringBank::runVoice(StringVoice& v, float* out, int n, int32_t pickup, float toneKnob, float volume) {
  VoiceState st(v);
  const VoiceConsts c(v);
  float* const b = v.buf.data();
  const float lpCoef = outputCoef(c, pickup, toneKnob);
  int j = 0;
  while (j < n && st.active) out[j++] = voiceStep(v, st, c, b, pickup, lpCoef, volume);
  st.storeTo(v);
  return j;
}

// The guitar's pickup coil and its DC blocker over the summed voices, in place.
void StringBank::runCoil(float* x, int n) {
  if (isBass()) return;
  Biquad c = coil;
  float dcIn = coilDCIn_, dcOut = coilDCOut_;
  for (int j = 0; j < n; ++j) {
    const float h = c.process(x[j]);
    dcOut = (h - dcIn) + 0.9985f * dcOut;
    dcIn = h;
    x[j] = dcOut;
  }
  coil = c;
  coilDCIn_ = dcIn;
  coilDCOut_ = dcOut;
}

float StringBank::renderSample() {
  if (nextDue_ <= frame_) playDue();
  ++frame_;
  const int32_t pickup = pluckPickup.load(std::memory_order_relaxed);
  const float tone = sanitize(pluckToneKnob.load(std::memory_order_relaxed), 0.0f, 1.0f, 0.7f);
  const float volume = sanitize(pluckVolume.load(std::memory_order_relaxed), 0.0f, 1.0f, 0.85f);
  float sum = 0.0f;
  for (StringVoice& v : strings)
    if (v.active) sum += voiceStep(v, v, v, v.buf.data(), pickup, outputCoef(v, pickup, tone), volume);
  runCoil(&sum, 1);
  return sum;
}

namespace {

using V4i = int32_t __attribute__((vector_size(16)));

// Samples a voice runs at a time (StringBank::kBlock); scratch rows run past a stretch to the next
// whole vector and a little more.
constexpr int kStretch = 64;
constexpr int kPad = 8;

inline V4i splat4i(int32_t x) { return V4i{x, x, x, x}; }
inline V4 toFloat(V4i x) { return __builtin_convertvector(x, V4); }
inline V4i truncToInt(V4 x) { return __builtin_convertvector(x, V4i); }
inline V4i load4i(const int32_t* p) {
  V4i v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4i(int32_t* p, V4i v) { std::memcpy(p, &v, sizeof v); }

// std::min(a, b), which is (b < a) ? b : a, lane by lane (minps returns its second operand
// unless the first is less, NaN included).
inline V4 vmin(V4 a, V4 b) {
#if defined(__SSE__) || defined(__x86_64__)
  return _mm_min_ps(b, a);
#else
  return b < a ? b : a;
#endif
}

// x < 0 ? x + size : x for the read positions. Adding +0 leaves any x but −0 as it is, and a
// position (a whole index minus a positive length) is never −0.
inline V4 wrapUp(V4 x, V4 size) { return x + std::bit_cast<V4>(std::bit_cast<V4i>(size) & (x < 0.0f)); }

inline bool allLanes(V4i m) {
#if defined(__SSE2__)
  return _mm_movemask_ps(std::bit_cast<__m128>(m)) == 0xF;
#else
  return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
}

inline V4 gather(const float* b, V4i i) { return V4{b[i[0]], b[i[1]], b[i[2]], b[i[3]]}; }

// Where a stretch of samples reads the loop memory: per sample the integer index (masked) and
// the fraction of the position `distance(j)` behind its write index, as voiceStep works them out.
// When the indices of the whole stretch run side by side without wrapping, with `before` samples
// ahead of the first and `after` behind the last inside the memory, reads are unaligned loads
// from first + j.
struct ReadPoints {
  float frac[kStretch + kPad];
  int32_t at[kStretch + kPad];
  bool sideBySide = false;
  int32_t first = 0;

  template <int before, int after, typename Distance>
  void find(int32_t wStart, int n, int32_t mask, Distance distance) {
    const V4i vmask = splat4i(mask);
    const V4 size = splat4(static_cast<float>(mask + 1));
    V4i along = splat4i(-1);
    V4i base{};
    V4i pos = splat4i(wStart) + V4i{0, 1, 2, 3};  // write index of samples j … j + 3, before masking
    V4i lane = V4i{0, 1, 2, 3};                   // j … j + 3
    for (int j = 0; j < n; j += 4) {
      const V4 x = wrapUp(toFloat(pos & vmask) - distance(j), size);
      const V4i xi = truncToInt(x);
      const V4i i = xi & vmask;
      store4(frac + j, x - toFloat(xi));
      store4i(at + j, i);
      const V4i offset = i - lane;
      if (j == 0) base = __builtin_shuffle(offset, V4i{0, 0, 0, 0});
      along &= offset == base;
      pos += 4;
      lane += 4;
    }
    first = base[0];
    const int whole = (n + 3) & ~3;
    sideBySide = allLanes(along) && first >= before && first + whole - 1 + after <= mask;
  }
};

// Rows of four voices' samples in, four samples' rows of voices out (and back).
inline void transpose4(V4& r0, V4& r1, V4& r2, V4& r3) {
  const V4 t0 = __builtin_shuffle(r0, r1, V4i{0, 4, 1, 5});
  const V4 t1 = __builtin_shuffle(r2, r3, V4i{0, 4, 1, 5});
  const V4 t2 = __builtin_shuffle(r0, r1, V4i{2, 6, 3, 7});
  const V4 t3 = __builtin_shuffle(r2, r3, V4i{2, 6, 3, 7});
  r0 = __builtin_shuffle(t0, t1, V4i{0, 1, 4, 5});
  r1 = __builtin_shuffle(t0, t1, V4i{2, 3, 6, 7});
  r2 = __builtin_shuffle(t2, t3, V4i{0, 1, 4, 5});
  r3 = __builtin_shuffle(t2, t3, V4i{2, 3, 6, 7});
}

// Linear read between the two neighbours of a tap, four samples from j.
inline V4 tapAt(const float* b, const ReadPoints& r, int j, int32_t mask) {
  const V4 t = load4(r.frac + j);
  V4 ya, yb;
  if (r.sideBySide) {
    ya = load4(b + r.first + j);
    yb = load4(b + r.first + j + 1);
  } else {
    const V4i a = load4i(r.at + j);
    ya = gather(b, a);
    yb = gather(b, (a + 1) & splat4i(mask));
  }
  return (1.0f - t) * ya + t * yb;
}

// Steps 1 and 2 of runPlainVoices for one voice (settled: its loop length stays at d0, else it
// glides along dl): its loop over n samples and the pickup taps' sum into z.
template <bool settled>
void plainVoiceLoop(StringBank::StringVoice& v, float d0, const float* dl, int n, int32_t pickup, float* z) {
  const auto lengthAt = [&](int j) { return settled ? splat4(d0) : load4(dl + j); };
  float* const b = v.buf.data();
  const int32_t mask = v.mask;
  const V4i vmask = splat4i(mask);
  const int32_t wStart = v.w;

  ReadPoints loop;
  loop.find<1, 2>(wStart, n, mask, lengthAt);
  const float damp = v.damp, undamp = 1.0f - v.damp, fb = v.fb;
  float rd[kStretch + kPad];  // rd[j + 1]: the loop read of sample j
  float s[kStretch + kPad];   // what sample j writes
  rd[0] = v.lastRead;
  // The reads of a run of `most` samples lie behind its first write: loops over seven samples
  // give runs of four or more. Runs start at whole vectors, so no vector reaches past the points
  // found above.
  float lowest = d0;
  if (!settled) lowest = std::min(dl[0], dl[n - 1]);  // a glide moves one way
  const int most = (static_cast<int>(lowest) - 3) & ~3;
  int32_t w = wStart;
  for (int j0 = 0; j0 < n;) {
    const int m = std::min(n - j0, most);
    for (int j = j0; j < j0 + m; j += 4) {
      V4 ym1, y0, y1, y2;
      if (loop.sideBySide) {
        const float* const p = b + loop.first + j;
        ym1 = load4(p - 1);
        y0 = load4(p);
        y1 = load4(p + 1);
        y2 = load4(p + 2);
      } else {
        const V4i i = load4i(loop.at + j);
        ym1 = gather(b, (i - 1) & vmask);
        y0 = gather(b, i);
        y1 = gather(b, (i + 1) & vmask);
        y2 = gather(b, (i + 2) & vmask);
      }
      // Four-point Lagrange over i − 1 … i + 2 in powers of f, as in voiceStep.
      const V4 f = load4(loop.frac + j);
      const V4 c1 = y1 - (1.0f / 3.0f) * ym1 - 0.5f * y0 - (1.0f / 6.0f) * y2;
      const V4 c2 = 0.5f * (ym1 + y1) - y0;
      const V4 c3 = (1.0f / 6.0f) * (y2 - ym1) + 0.5f * (y0 - y1);
      store4(rd + j + 1, ((c3 * f + c2) * f + c1) * f + y0);
    }
    for (int j = j0; j < j0 + m; j += 4) store4(s + j, fb * (damp * load4(rd + j) + undamp * load4(rd + j + 1)));
    const int first = std::min(m, mask + 1 - w);
    std::copy_n(s + j0, first, b + w);
    std::copy_n(s + j0 + first, m - first, b);
    w = (w + m) & mask;
    j0 += m;
  }
  for (int j = n; j < n + 4; ++j) s[j] = 0.0f;

  // Comb taps at 0.13 and 0.45 of the open string's period, at most 0.9 of the loop; they read
  // only samples written by now.
  const float openLen = v.openLen;
  const auto nearTap = [&](int j) {
    const V4 d = lengthAt(j);
    return vmin(0.9f * d, 0.13f * (openLen * vmin(splat4(1.0f), 0.125f * d)));
  };
  const auto farTap = [&](int j) {
    const V4 d = lengthAt(j);
    return vmin(0.9f * d, 0.45f * (openLen * vmin(splat4(1.0f), 0.125f * d)));
  };
  ReadPoints tapA, tapB;
  if (pickup == 0) {
    tapA.find<0, 1>(wStart, n, mask, farTap);
    for (int j = 0; j < n; j += 4) store4(z + j, load4(s + j) - 0.55f * tapAt(b, tapA, j, mask));
  } else if (pickup == 2) {
    tapA.find<0, 1>(wStart, n, mask, nearTap);
    for (int j = 0; j < n; j += 4) store4(z + j, load4(s + j) - 0.85f * tapAt(b, tapA, j, mask));
  } else {
    tapA.find<0, 1>(wStart, n, mask, nearTap);
    tapB.find<0, 1>(wStart, n, mask, farTap);
    for (int j = 0; j < n; j += 4)
      store4(z + j, load4(s + j) - 0.45f * tapAt(b, tapA, j, mask) - 0.35f * tapAt(b, tapB, j, mask));
  }
  v.dLen = settled ? d0 : dl[n - 1];
  v.lastRead = rd[n];
  v.w = w;
  v.life -= n;
}

}  // namespace

// Plain guitar voices (no excitation or hush running, none able to fall silent or run out within
// the stretch, loops longer than seven samples) doing exactly the arithmetic of voiceStep, so the
// samples are the same bit for bit, in an order that runs along time four samples at a time:
//  1. each voice's loop lengths for the stretch (one value once the glide has settled);
//  2. per voice, where its loop and its pickup taps read (loads where the read points run side by
//     side), the loop reads of as many samples as lie behind the first write among them, their
//     writes, then the taps of the whole stretch, which read only what is written by then;
//  3. the output low-passes, four voices side by side in vector lanes.
void StringBank::runPlainVoices(StringVoice* const* voices, int count, float* const* rows, int n, int32_t pickup,
                                float toneKnob, float volume) {
  static_assert(kBlock == kStretch);
  float zs[kStrings][kBlock + kPad];
  for (int k = 0; k < count; ++k) {
    StringVoice& v = *voices[k];
    // Once a glide step leaves the length where it is, every later step does.
    const float d0 = v.dLen;
    if (d0 + v.glide * (v.dTarget - d0) == d0) {
      plainVoiceLoop<true>(v, d0, nullptr, n, pickup, zs[k]);
    } else {
      float dl[kBlock + kPad];
      float d = d0;
      const float glide = v.glide, target = v.dTarget;
      for (int j = 0; j < n; ++j) {
        d += glide * (target - d);
        dl[j] = d;
      }
      for (int j = n; j < n + kPad; ++j) dl[j] = d;
      plainVoiceLoop<false>(v, d0, dl, n, pickup, zs[k]);
    }
  }

  // 3. Output low-passes; lanes without a voice run on silence into a scratch row.
  static constexpr float kSilence[kBlock + kPad] = {};
  float scratch[kBlock + kPad];
  for (int g = 0; g < count; g += 4) {
    const float* zr[4];
    float* out[4];
    V4 lp{}, coef{}, gain{};
    V4i quiet{};
    for (int l = 0; l < 4; ++l) {
      if (g + l < count) {
        const StringVoice& v = *voices[g + l];
        zr[l] = zs[g + l];
        out[l] = rows[g + l];
        lp[l] = v.lp;
        coef[l] = outputCoef(v, pickup, toneKnob);
        gain[l] = v.gain;
        quiet[l] = v.quiet;
      } else {
        zr[l] = kSilence;
        out[l] = scratch;
      }
    }
    const auto step = [&](V4 z) {
      lp += coef * (z - lp);
      quiet = vabs(lp) < kQuietLevel ? quiet + 1 : V4i{};
      return gain * lp * volume;
    };
    int j = 0;
    for (; j + 4 <= n; j += 4) {
      V4 r0 = load4(zr[0] + j), r1 = load4(zr[1] + j), r2 = load4(zr[2] + j), r3 = load4(zr[3] + j);
      transpose4(r0, r1, r2, r3);
      r0 = step(r0);
      r1 = step(r1);
      r2 = step(r2);
      r3 = step(r3);
      transpose4(r0, r1, r2, r3);
      store4(out[0] + j, r0);
      store4(out[1] + j, r1);
      store4(out[2] + j, r2);
      store4(out[3] + j, r3);
    }
    for (; j < n; ++j) {
      const V4 o = step(V4{zr[0][j], zr[1][j], zr[2][j], zr[3][j]});
      for (int l = 0; l < 4; ++l) out[l][j] = o[l];
    }
    for (int l = 0; l < 4 && g + l < count; ++l) {
      StringVoice& v = *voices[g + l];
      v.lp = lp[l];
      v.quiet = quiet[l];
    }
  }
}

void StringBank::renderBlock(float* out, int frames) {
  for (int done = 0; done < frames;) {
    if (nextDue_ <= frame_) playDue();
    const uint64_t untilDue = nextDue_ - frame_;
    const int n = untilDue < static_cast<uint64_t>(frames - done) ? static_cast<int>(untilDue) : frames - done;
    renderStretch(out + done, n);
    frame_ += static_cast<uint64_t>(n);
    done += n;
  }
}

void StringBank::renderStretch(float* out, int frames) {
  const int32_t pickup = pluckPickup.load(std::memory_order_relaxed);
  const float tone = sanitize(pluckToneKnob.load(std::memory_order_relaxed), 0.0f, 1.0f, 0.7f);
  const float volume = sanitize(pluckVolume.load(std::memory_order_relaxed), 0.0f, 1.0f, 0.85f);
  for (int done = 0; done < frames;) {
    const int n = std::min(frames - done, kBlock);
    float* const o = out + done;
    // Each voice into its own row, then the rows summed in voice order: the same sums as one
    // voice after another per sample. Silent voices add nothing to a sum that starts at +0 (no
    // partial sum is then −0), so their rows are left out.
    float rows[kStrings][kBlock + kPad];
    const float* sounding[kStrings];
    int soundingCount = 0;
    int exciting = 0;
    StringVoice* plain[kStrings];
    float* plainRows[kStrings];
    int plainCount = 0;
    for (int k = 0; k < kStrings; ++k) {
      StringVoice& v = strings[static_cast<size_t>(k)];
      float* row = rows[k];
      if (!v.active) continue;
      sounding[soundingCount++] = row;
      if (v.exciteLeft > 0) {
        ++exciting;  // below, sample by sample with the other excited voices
      } else if (v.pulse && !(v.loopC > 0.0f) && !(v.pickTap > 0.0f) && v.hush <= 0 && v.life > n &&
                 v.quiet <= quietLimit_ - n && v.dLen > 7.0f && v.dTarget > 7.0f && v.dLen <= maxLoop_ &&
                 v.dTarget <= maxLoop_) {
        plain[plainCount] = &v;
        plainRows[plainCount++] = row;
      } else {
        const int m = runVoice(v, row, n, pickup, tone, volume);
        std::fill(row + m, row + n, 0.0f);
      }
    }
    if (plainCount > 0) runPlainVoices(plain, plainCount, plainRows, n, pickup, tone, volume);
    if (exciting > 0) {
      // Excited voices draw from one noise source: they take turns per sample, as one voice
      // after another would.
      bool live[kStrings];
      for (int k = 0; k < kStrings; ++k) {
        const StringVoice& v = strings[static_cast<size_t>(k)];
        live[k] = v.active && v.exciteLeft > 0;
        if (live[k]) std::fill(rows[k], rows[k] + n, 0.0f);
      }
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < kStrings; ++k)
          if (live[k]) {
            StringVoice& v = strings[static_cast<size_t>(k)];
            rows[k][j] = voiceStep(v, v, v, v.buf.data(), pickup, outputCoef(v, pickup, tone), volume);
            live[k] = v.active;
          }
    }
    int j = 0;
    for (; j + 4 <= n; j += 4) {
      V4 sum = splat4(0.0f);
      for (int k = 0; k < soundingCount; ++k) sum += load4(sounding[k] + j);
      store4(o + j, sum);
    }
    for (; j < n; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < soundingCount; ++k) sum += sounding[k][j];
      o[j] = sum;
    }
    runCoil(o, n);
    done += n;
  }
}

}  // namespace k72

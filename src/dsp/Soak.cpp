// Hot Springs: line modulation, feedback with hold, the geyser's pitch sweep, bubbles and the dry path.
#include "src/dsp/Soak.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "src/dsp/FastMath.h"

namespace k72 {

namespace {

constexpr int32_t kBaseLine = 16384;  // at 48 kHz

inline void storeI4(int32_t* p, I4 v) { std::memcpy(p, &v, sizeof v); }

// How far the two modulators' phases move per frame: their rates follow the temperature.
using PhaseSteps = std::pair<double, double>;
inline PhaseSteps phaseSteps(float temp, double sampleRate) {
  const double rate = 0.45 + 1.7 * static_cast<double>(temp);
  return {0.11 * rate / sampleRate, 0.173 * rate / sampleRate};
}

}  // namespace

Soak::Soak() {
  lineA.prepare(kBaseLine);
  lineB.prepare(kBaseLine);
  prepare(48000.0f);
}

void Soak::prepare(float sampleRate) {
  sr = sampleRate;
  // Room for the longer centre plus the widest steam and stir sweeps.
  const int32_t need = saturatingInt(0.127f * sr) + 1300;
  if (lineA.capacity() < need) lineA.prepare(need);
  if (lineB.capacity() < need) lineB.prepare(need);
  // 93 and 127 ms, kept clear of the end of the lines (14500 and 15500 samples at 48 kHz).
  baseA = std::min(static_cast<float>(lineA.capacity() - 1884), 0.093f * sr);
  baseB = std::min(static_cast<float>(lineB.capacity() - 884), 0.127f * sr);
  fbUp = timeConstantCoef(0.06f, sr);
  fbDown = timeConstantCoef(0.25f, sr);
  holdUp = timeConstantCoef(0.12f, sr);
  holdDown = timeConstantCoef(0.3f, sr);
  geyserDecay = std::exp(-1.0f / (0.45f * sr));
  geyserSweep = std::min(380.0f, 0.007f * sr);
  stirCoef = timeConstantCoef(0.08f, sr);
  stirDepth = std::min(400.0f, 0.008f * sr);
  kToneCold = cornerCoef(1400.0f, sr);
  kToneHot = cornerCoef(10000.0f, sr);
  knobCoef = timeConstantCoef(0.06f, sr);
  sweepCoef = timeConstantCoef(0.012f, sr);
  reset();
}

void Soak::reset() {
  lineA.clear();
  lineB.clear();
  phase1 = phase2 = 0.0;
  lpA = lpB = 0.0f;
  flip = 1.0f;
  lastWash = 0.0f;
  bubbleLP = 0.0f;
  holdActive = false;
  fbCurrent = feedback;
  holdAmt = 0.0f;
  geyser = 0.0f;
  stirTarget = stirCur = 0.0f;
  dryLPL = dryLPR = 0.0f;
  steamCur = steamDepth;
  mixCur = mix;
  lpCur = lpCoef;
  sweepCur = 0.0f;
  tempCur = temp;
  wtL = wtR = 0.0f;
}

// The step that process and processBlock share, inlined into both.
[[gnu::always_inline]] inline Stereo Soak::tick(float l, float r, float e) {
  l = cleanSample(l);
  r = cleanSample(r);
  const float x = e * 0.5f * (l + r);

  holdAmt += (holdActive ? holdUp : holdDown) * (holdTarget() - holdAmt);
  const float fbTarget = feedbackTarget();
  fbCurrent += (fbTarget > fbCurrent ? fbUp : fbDown) * (fbTarget - fbCurrent);

  geyser *= geyserDecay;
  stirCur.step(stirTarget, stirCoef);
  tempCur.step(temp, knobCoef);
  steamCur.step(steamDepth, knobCoef);
  mixCur.step(mix, knobCoef);
  lpCur.step(lpCoef, knobCoef);
  sweepCur.step(geyser * geyser * geyserSweep, sweepCoef);

  const PhaseSteps inc = phaseSteps(tempCur, static_cast<double>(sr));
  phase1 = advancePhase(phase1, inc.first);
  phase2 = advancePhase(phase2, inc.second);
  const V4 sines = sin2pi4(static_cast<float>(phase1), static_cast<float>(phase2), 0.0f, 0.0f);
  const float s1 = sines[0];
  const float s2 = sines[1];

  // A geyser shortens both lines, raising the pitch, and then lets them relax.
  const float depth = steamCur + stirCur * stirDepth;
  const float rA = lineA.read(std::max(2.0f, baseA + depth * s1 - sweepCur));
  const float rB = lineB.read(std::max(2.0f, baseB - depth * s2 - sweepCur));
  lpA += lpCur * (rA - lpA);
  lpB += lpCur * (rB - lpB);
  // Both lines' saturation in one go.
  const V4 fed = tanhApprox(V4{fbCurrent * lpB + x, fbCurrent * lpA + 0.7f * x, 0.0f, 0.0f});
  lineA.write(fed[0]);
  lineB.write(fed[1]);

  // Bubbles: a level-following square wave at half the wash's crossing rate.
  const float wash = 0.5f * (lpA + lpB);
  if (wash > 0.0f && lastWash <= 0.0f) flip = -flip;
  lastWash = wash;
  bubbleLP += 0.02f * (std::min(0.8f, 2.0f * std::fabs(wash)) * flip - bubbleLP);
  const float bubble = bubbleLP * bubbleAmt * (0.25f + 1.9f * tempCur);

  // The dry path darkens while the pool is held; it runs also while the pedal is off.
  const float dryK = 0.9f - 0.82f * holdAmt;
  dryLPL += dryK * (l - dryLPL);
  dryLPR += dryK * (r - dryLPR);

  const float wetGain = mixCur * e * (1.0f + 0.35f * sweepCur / std::max(1.0f, geyserSweep));
  const float dryGain = (1.0f - 0.55f * mixCur * e) * (1.0f - 0.3f * holdAmt * e);

  const float toneK = kToneCold + (kToneHot - kToneCold) * tempCur * tempCur;
  wtL += toneK * (lpA + bubble - wtL);
  wtR += toneK * (lpB + bubble - wtR);
  return {wetGain * wtL + dryGain * dryLPL, wetGain * wtR + dryGain * dryLPR};
}

Stereo Soak::process(float l, float r, float e) { return tick(l, r, e); }

void Soak::processBlock(float* l, float* r, const float* e, int n) {
  int j = 0;
  for (; j + kMaxChunk <= n; j += kMaxChunk) {
    if (controlsSettled())
      runChunk<true>(l + j, r + j, e + j);
    else
      runChunk<false>(l + j, r + j, e + j);
  }
  // A call that is not a whole number of chunks (hosts with odd block sizes) ends frame by frame.
  for (; j < n; ++j) {
    const Stereo y = tick(l[j], r[j], e[j]);
    l[j] = y.l;
    r[j] = y.r;
  }
}

// True when no smoother's next step would move it, so none moves until a target changes.
bool Soak::controlsSettled() const {
  const float holdT = holdTarget(), fbT = feedbackTarget();
  const float k = knobCoef;
  return holdAmt + (holdActive ? holdUp : holdDown) * (holdT - holdAmt) == holdAmt &&
         fbCurrent + (fbT > fbCurrent ? fbUp : fbDown) * (fbT - fbCurrent) == fbCurrent &&
         geyser * geyserDecay == geyser && stirCur + stirCoef * (stirTarget - stirCur) == stirCur &&
         tempCur + k * (temp - tempCur) == tempCur && steamCur + k * (steamDepth - steamCur) == steamCur &&
         mixCur + k * (mix - mixCur) == mixCur && lpCur + k * (lpCoef - lpCur) == lpCur &&
         sweepCur + sweepCoef * (geyser * geyser * geyserSweep - sweepCur) == sweepCur;
}

// One chunk's values frame by frame, handed from each step of runChunk to the next.
struct Soak::Chunk {
  static constexpr int N = kMaxChunk;
  static_assert(N % 4 == 0);
  // Control values (only while they move) and the modulators' phases.
  alignas(16) float holdS[N], fbS[N], stirS[N], tempS[N], steamS[N], mixS[N], lpS[N], sweepS[N], ph1[N], ph2[N];
  // Read positions: the two ring indices either side of each read and the weight of the nearer.
  alignas(16) int32_t iA0[N], iA1[N], iB0[N], iB1[N];
  alignas(16) float tA[N], tB[N];
  // The inputs made safe (then the dry path's output), the line input, and the per-frame gains and
  // filter coefficients.
  alignas(16) float inL[N], inR[N], x[N], bubbleK[N], dryK[N], toneK[N], wetG[N], dryG[N];
  // The lines' darkened outputs, then the tone filters'.
  alignas(16) float outA[N], outB[N];
};

namespace {

// A control value at frame j: the settled value, or the frame's own.
template <bool kSettled>
[[gnu::always_inline]] inline float at(const float* frames, float value, int j) {
  if constexpr (kSettled) {
    return value;
  } else {
    return frames[j];
  }
}

// Four control values from frame j on.
template <bool kSettled>
[[gnu::always_inline]] inline V4 at4(const float* frames, float value, int j) {
  if constexpr (kSettled) {
    return splat4(value);
  } else {
    return load4(frames + j);
  }
}

}  // namespace

// The block form of tick over one chunk: the same operations in the same order on every value, so
// the same bits. The recurrences run frame by frame with their states in locals, those of one stage
// in one loop so that their chains overlap; everything between them runs four frames at a time.
// kSettled: the smoothers stand still (controlsSettled), and their values are constants.
template <bool kSettled>
void Soak::runChunk(float* l, float* r, const float* e) {
  Chunk c;
  if constexpr (!kSettled) advanceControls(c);
  advancePhases<kSettled>(c);
  const bool farReads = planReads<kSettled>(c);
  prepareFrames<kSettled>(c, l, r, e);
  if (farReads)
    runLinesAhead<kSettled>(c);
  else
    runLinesFrameByFrame<kSettled>(c);
  shapeOutputs<kSettled>(c);
  for (int j = 0; j < Chunk::N; j += 4) {
    const V4 wg = load4(c.wetG + j), dg = load4(c.dryG + j);
    store4(l + j, wg * load4(c.outA + j) + dg * load4(c.inL + j));
    store4(r + j, wg * load4(c.outB + j) + dg * load4(c.inR + j));
  }
}

// Every smoother's value, frame by frame, over a chunk whose controls move.
[[gnu::always_inline]] inline void Soak::advanceControls(Chunk& c) {
  float hold = holdAmt, fb = fbCurrent, gey = geyser, stir = stirCur, tc = tempCur, steam = steamCur, mc = mixCur,
        lpc = lpCur, sweep = sweepCur;
  const float holdK = holdActive ? holdUp : holdDown, holdT = holdTarget();
  const float fbT = feedbackTarget();
  const float kc = knobCoef;
  for (int j = 0; j < Chunk::N; ++j) {
    hold += holdK * (holdT - hold);
    fb += (fbT > fb ? fbUp : fbDown) * (fbT - fb);
    gey *= geyserDecay;
    stir += stirCoef * (stirTarget - stir);
    tc += kc * (temp - tc);
    steam += kc * (steamDepth - steam);
    mc += kc * (mix - mc);
    lpc += kc * (lpCoef - lpc);
    sweep += sweepCoef * (gey * gey * geyserSweep - sweep);
    c.holdS[j] = hold;
    c.fbS[j] = fb;
    c.stirS[j] = stir;
    c.tempS[j] = tc;
    c.steamS[j] = steam;
    c.mixS[j] = mc;
    c.lpS[j] = lpc;
    c.sweepS[j] = sweep;
  }
  holdAmt = hold;
  fbCurrent = fb;
  geyser = gey;
  stirCur = stir;
  tempCur = tc;
  steamCur = steam;
  mixCur = mc;
  lpCur = lpc;
  sweepCur = sweep;
}

// The modulators' phases, frame by frame, at rates that follow each frame's temperature.
template <bool kSettled>
[[gnu::always_inline]] inline void Soak::advancePhases(Chunk& c) {
  const double srd = static_cast<double>(sr);
  float rateTemp = at<kSettled>(c.tempS, tempCur, 0);
  PhaseSteps inc = phaseSteps(rateTemp, srd);
  double p1 = phase1, p2 = phase2;
  for (int j = 0; j < Chunk::N; ++j) {
    // Worked out again only when the temperature moves.
    if constexpr (!kSettled) {
      if (c.tempS[j] != rateTemp) {
        rateTemp = c.tempS[j];
        inc = phaseSteps(rateTemp, srd);
      }
    }
    p1 = advancePhase(p1, inc.first);
    p2 = advancePhase(p2, inc.second);
    c.ph1[j] = static_cast<float>(p1);
    c.ph2[j] = static_cast<float>(p2);
  }
  phase1 = p1;
  phase2 = p2;
}

// Where each frame reads the two lines, four frames at a time. Returns whether every read reaches back
// before this chunk's first write, so that all reads can come before all writes.
template <bool kSettled>
[[gnu::always_inline]] inline bool Soak::planReads(Chunk& c) const {
  const int32_t wA = lineA.writePos, wB = lineB.writePos, mA = lineA.mask, mB = lineB.mask;
  const V4 two = splat4(2.0f), one = splat4(1.0f), chunk = splat4(static_cast<float>(Chunk::N));
  const V4 maxA = splat4(static_cast<float>(mA - 1)), maxB = splat4(static_cast<float>(mB - 1));
  const V4 bA = splat4(baseA), bB = splat4(baseB), sd = splat4(stirDepth);
  const V4 zero = splat4(0.0f);
  const I4 lanes = {0, 1, 2, 3};
  const I4 maskA = {mA, mA, mA, mA}, maskB = {mB, mB, mB, mB};
  V4 reach = one;
  for (int j = 0; j < Chunk::N; j += 4) {
    const V4 s1 = sin2piApprox(load4(c.ph1 + j));
    const V4 s2 = sin2piApprox(load4(c.ph2 + j));
    const V4 depth = at4<kSettled>(c.steamS, steamCur, j) + at4<kSettled>(c.stirS, stirCur, j) * sd;
    const V4 sw = at4<kSettled>(c.sweepS, sweepCur, j);
    V4 dA = bA + depth * s1 - sw;
    V4 dB = bB - depth * s2 - sw;
    dA = dA > two ? dA : two;  // std::max(2.0f, d): a NaN reads as 2
    dB = dB > two ? dB : two;
    dA = dA > maxA ? maxA : dA;  // the line's own clamp to its far end
    dB = dB > maxB ? maxB : dB;
    // A whole part of at least the chunk's length keeps every read before the chunk's writes.
    reach = reach < one ? reach : ((dA >= chunk) & (dB >= chunk) ? one : zero);
    const I4 wa = __builtin_convertvector(dA, I4), wb = __builtin_convertvector(dB, I4);
    store4(c.tA + j, one - (dA - __builtin_convertvector(wa, V4)));
    store4(c.tB + j, one - (dB - __builtin_convertvector(wb, V4)));
    const I4 ia = (I4{wA - 1 + j, wA - 1 + j, wA - 1 + j, wA - 1 + j} + lanes) - wa;
    const I4 ib = (I4{wB - 1 + j, wB - 1 + j, wB - 1 + j, wB - 1 + j} + lanes) - wb;
    storeI4(c.iA0 + j, ia & maskA);
    storeI4(c.iA1 + j, (ia + 1) & maskA);
    storeI4(c.iB0 + j, ib & maskB);
    storeI4(c.iB1 + j, (ib + 1) & maskB);
  }
  return reach[0] == 1.0f && reach[1] == 1.0f && reach[2] == 1.0f && reach[3] == 1.0f;
}

// The inputs made safe, the line input, and the per-frame gains and filter coefficients, four frames at a time.
template <bool kSettled>
[[gnu::always_inline]] inline void Soak::prepareFrames(Chunk& c, const float* l, const float* r, const float* e) const {
  const V4 one = splat4(1.0f);
  const V4 sweepDiv = splat4(std::max(1.0f, geyserSweep));
  const V4 kCold = splat4(kToneCold), kSpan = splat4(kToneHot - kToneCold);
  for (int j = 0; j < Chunk::N; j += 4) {
    const V4 cl = cleanSample4(load4(l + j)), cr = cleanSample4(load4(r + j));
    const V4 ej = load4(e + j);
    store4(c.inL + j, cl);
    store4(c.inR + j, cr);
    store4(c.x + j, ej * splat4(0.5f) * (cl + cr));

    const V4 sw = at4<kSettled>(c.sweepS, sweepCur, j);
    const V4 t = at4<kSettled>(c.tempS, tempCur, j), h = at4<kSettled>(c.holdS, holdAmt, j);
    const V4 m = at4<kSettled>(c.mixS, mixCur, j);
    store4(c.bubbleK + j, splat4(0.25f) + splat4(1.9f) * t);
    store4(c.dryK + j, splat4(0.9f) - splat4(0.82f) * h);
    store4(c.wetG + j, m * ej * (one + splat4(0.35f) * sw / sweepDiv));
    store4(c.dryG + j, (one - splat4(0.55f) * m * ej) * (one - splat4(0.3f) * h * ej));
    store4(c.toneK + j, kCold + kSpan * t * t);
  }
}

// The lines' outputs, darkened, and their feedback written, when every read reaches back before this
// chunk: all reads first, then all writes.
template <bool kSettled>
[[gnu::always_inline]] inline void Soak::runLinesAhead(Chunk& c) {
  constexpr int N = Chunk::N;
  const float* bufA = lineA.buffer.data();
  const float* bufB = lineB.buffer.data();
  alignas(16) float a0[N], a1[N], b0[N], b1[N];
  for (int j = 0; j < N; ++j) {
    a0[j] = bufA[c.iA0[j]];
    a1[j] = bufA[c.iA1[j]];
    b0[j] = bufB[c.iB0[j]];
    b1[j] = bufB[c.iB1[j]];
  }
  const V4 one = splat4(1.0f);
  for (int j = 0; j < N; j += 4) {
    const V4 ta = load4(c.tA + j), tb = load4(c.tB + j);
    store4(a0 + j, (one - ta) * load4(a0 + j) + ta * load4(a1 + j));
    store4(b0 + j, (one - tb) * load4(b0 + j) + tb * load4(b1 + j));
  }
  float la = lpA, lb = lpB;
  const float lpc = lpCur;
  for (int j = 0; j < N; ++j) {
    const float k = at<kSettled>(c.lpS, lpc, j);
    la += k * (a0[j] - la);
    lb += k * (b0[j] - lb);
    c.outA[j] = la;
    c.outB[j] = lb;
  }
  lpA = la;
  lpB = lb;
  alignas(16) float fedA[N], fedB[N];
  const V4 seven = splat4(0.7f);
  const float fb = fbCurrent;
  for (int j = 0; j < N; j += 4) {
    const V4 f = at4<kSettled>(c.fbS, fb, j), xj = load4(c.x + j);
    store4(fedA + j, tanhApprox(f * load4(c.outB + j) + xj));
    store4(fedB + j, tanhApprox(f * load4(c.outA + j) + seven * xj));
  }
  lineA.writeBlock(fedA, N);
  lineB.writeBlock(fedB, N);
}

// The same when a read is so short that it reaches into this chunk's own writes: frame by frame.
template <bool kSettled>
[[gnu::always_inline]] inline void Soak::runLinesFrameByFrame(Chunk& c) {
  const int32_t wA = lineA.writePos, wB = lineB.writePos, mA = lineA.mask, mB = lineB.mask;
  float* bufA = lineA.buffer.data();
  float* bufB = lineB.buffer.data();
  float la = lpA, lb = lpB;
  const float lpc = lpCur, fb = fbCurrent;
  for (int j = 0; j < Chunk::N; ++j) {
    const float ra = (1.0f - c.tA[j]) * bufA[c.iA0[j]] + c.tA[j] * bufA[c.iA1[j]];
    const float rb = (1.0f - c.tB[j]) * bufB[c.iB0[j]] + c.tB[j] * bufB[c.iB1[j]];
    const float k = at<kSettled>(c.lpS, lpc, j), f = at<kSettled>(c.fbS, fb, j);
    la += k * (ra - la);
    lb += k * (rb - lb);
    c.outA[j] = la;
    c.outB[j] = lb;
    const V4 fed = tanhApprox(V4{f * lb + c.x[j], f * la + 0.7f * c.x[j], 0.0f, 0.0f});
    bufA[(wA + j) & mA] = fed[0];
    bufB[(wB + j) & mB] = fed[1];
  }
  lineA.writePos = (wA + Chunk::N) & mA;
  lineB.writePos = (wB + Chunk::N) & mB;
  lpA = la;
  lpB = lb;
}

// Bubbles, the tone filters and the dry path, frame by frame: outA and outB become the tone filters'
// outputs, inL and inR the dry path's.
template <bool kSettled>
[[gnu::always_inline]] inline void Soak::shapeOutputs(Chunk& c) {
  float fl = flip, last = lastWash, blp = bubbleLP, sl = dryLPL, sr2 = dryLPR, ul = wtL, ur = wtR;
  const float amt = bubbleAmt;
  for (int j = 0; j < Chunk::N; ++j) {
    const float wash = 0.5f * (c.outA[j] + c.outB[j]);
    if (wash > 0.0f && last <= 0.0f) fl = -fl;
    last = wash;
    blp += 0.02f * (std::min(0.8f, 2.0f * std::fabs(wash)) * fl - blp);
    const float bubble = blp * amt * at<kSettled>(c.bubbleK, c.bubbleK[0], j);
    const float dk = at<kSettled>(c.dryK, c.dryK[0], j), tk = at<kSettled>(c.toneK, c.toneK[0], j);
    sl += dk * (c.inL[j] - sl);
    sr2 += dk * (c.inR[j] - sr2);
    ul += tk * (c.outA[j] + bubble - ul);
    ur += tk * (c.outB[j] + bubble - ur);
    c.inL[j] = sl;
    c.inR[j] = sr2;
    c.outA[j] = ul;
    c.outB[j] = ur;
  }
  flip = fl;
  lastWash = last;
  bubbleLP = blp;
  dryLPL = sl;
  dryLPR = sr2;
  wtL = ul;
  wtR = ur;
}

}  // namespace k72

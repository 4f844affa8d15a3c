// The chain kernel: board walking, engage smoothing, amp crossfade, control conversion, one-shots.
#include "src/dsp/ChainKernel.h"

#include "src/rig/KnobTaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace k72 {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// The block's own initial values: the fallback for any field that holds a non-finite value.
const RigParams kDefaults{};

// A knob field clamped to 0..1, or its default when not finite.
float knob(const std::atomic<float>& field, const std::atomic<float>& fallback) {
  return sanitize(field.load(kRelaxed), 0.0f, 1.0f, fallback.load(kRelaxed));
}

int kindAt(uint64_t order, int slot) { return static_cast<int>((order >> (4 * slot)) & 0xF); }

// The frames of a chunk above the silent engage amount. Within a chunk the amount moves one way
// only, so they are one run, [first, last).
struct Run {
  int first, last;
};

Run audibleRun(const float* e, int n) {
  int first = 0;
  while (first < n && e[first] <= kSilentEngage) ++first;
  int last = n;
  while (last > first && e[last - 1] <= kSilentEngage) --last;
  return {first, last};
}

// n <= kMaxChunk frames of the pair cleaned from (inL, inR) into (l, r). Each group of frames is read
// before it is written, so an output may be the same array as an input.
void cleanChunk(const float* inL, const float* inR, float* l, float* r, int n) {
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const V4 a = load4(inL + j), b = load4(inR + j);
    store4(l + j, cleanSample4(a));
    store4(r + j, cleanSample4(b));
  }
  for (; j < n; ++j) {
    const float a = inL[j], b = inR[j];
    l[j] = cleanSample(a);
    r[j] = cleanSample(b);
  }
}

// Whether every sample of the pair's first n frames is finite: x - x is 0 for a finite x and NaN
// for an infinity or NaN, so the sum of them all is NaN exactly when one is not finite.
bool allFinite(const float* l, const float* r, int n) {
  V4 acc{};
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const V4 a = load4(l + j), b = load4(r + j);
    acc += (a - a) + (b - b);
  }
  float s = (acc[0] + acc[1]) + (acc[2] + acc[3]);
  for (; j < n; ++j) s += (l[j] - l[j]) + (r[j] - r[j]);
  return s == s;
}

}  // namespace

void ChainKernel::prepare(float rate) {
  sampleRate = std::isfinite(rate) && rate > 0.0f ? rate : 48000.0f;
  const float sr = sampleRate;
  drive.prepare(sr);
  fuzz.prepare(sr);
  delay.prepare(sr);
  quartz.prepare(sr);
  soak.prepare(sr);
  caravan.prepare(sr);
  lighthouse.prepare(sr);
  hourglass.prepare(sr);
  wireless.prepare(sr);
  reverb.prepare(sr);
  amp.prepare(sr);
  comp.reset();
  chorus.prepare(sr);
  engageCoef = timeConstantCoef(0.008f, sr);
  // The board starts as it did when made: pedals fade in and the amp's blend is taken as it is.
  engageAmt.fill(0.0f);
  ampMix = 1.0f;
  ampMixPrimed = false;
  lastRevision = -1;
  controlCounter = 0;
}

void ChainKernel::reset() {
  comp.reset();
  drive.reset();
  fuzz.reset();
  chorus.reset();
  delay.reset();
  quartz.reset();
  soak.reset();
  caravan.reset();
  lighthouse.reset();
  hourglass.reset();
  wireless.reset();
  reverb.reset();
  amp.reset();
}

void ChainKernel::beginRender(const RigParams& p) {
  order = p.chainOrder.load(kRelaxed);
  mask = p.bypassMask.load(kRelaxed);
  const int32_t flush = p.flushRequest.load(kRelaxed);
  if (flush != lastFlush) {
    lastFlush = flush;
    reset();
  }
}

Stereo ChainKernel::process(const RigParams& p, float l, float r) {
  Stereo out;
  processBlock(p, &l, &r, &out.l, &out.r, 1);
  return out;
}

void ChainKernel::processBlock(const RigParams& p, const float* inL, const float* inR, float* outL, float* outR,
                               int frames) {
  // A whole chunk runs in the output arrays themselves when the two do not overlap; a shorter one
  // (whose scratch past its end must not land on frames still to come) runs in local arrays.
  // (Compared as addresses: the two arrays need not be parts of one object.)
  if (frames <= 0) return;
  const auto left = reinterpret_cast<std::uintptr_t>(outL), right = reinterpret_cast<std::uintptr_t>(outR);
  const std::uintptr_t bytes = static_cast<std::uintptr_t>(frames) * sizeof(float);
  const bool apart = left + bytes <= right || right + bytes <= left;
  for (int done = 0; done < frames;) {
    if (controlCounter == 0) updateControls(p);
    const int n = std::min(frames - done, kMaxChunk - controlCounter);
    // Outside samples are cleaned once, here: no kernel's state ever holds a NaN from outside.
    if (apart && n == kMaxChunk) {
      float* l = outL + done;
      float* r = outR + done;
      cleanChunk(inL + done, inR + done, l, r, n);
      runChunk(p, l, r, n);
    } else {
      float l[kMaxChunk] = {}, r[kMaxChunk] = {};
      cleanChunk(inL + done, inR + done, l, r, n);
      runChunk(p, l, r, n);
      for (int j = 0; j < n; ++j) {
        outL[done + j] = l[j];
        outR[done + j] = r[j];
      }
    }
    controlCounter = (controlCounter + n) & (kMaxChunk - 1);
    done += n;
  }
}

void ChainKernel::runChunk(const RigParams& p, float* l, float* r, int n) {
  uint32_t seen = 0;
  // The slots up to the last that is not empty (all of the rest would be skipped).
  for (int slot = 0; slot < kSlots && (order >> (4 * slot)) != (kEmptyOrder >> (4 * slot)); ++slot) {
    const int k = kindAt(order, slot);
    // Each kind runs at most once a frame, at its first slot; nibbles above 12 are empty.
    if (k >= pedalKindCount || (seen & (1u << k)) != 0) continue;
    seen |= 1u << k;
    const float target = (mask & (1u << k)) != 0 ? 1.0f : 0.0f;
    float e[kMaxChunk];
    float& amount = engageAmt[static_cast<std::size_t>(k)];
    if (amount + (target - amount) * engageCoef == amount) {
      // Settled (the step no longer moves it): the whole chunk at that amount.
      const V4 a = splat4(amount);
      for (int j = 0; j < kMaxChunk; j += 4) store4(e + j, a);
    } else {
      for (int j = 0; j < n; ++j) {
        amount += (target - amount) * engageCoef;
        e[j] = amount;
      }
    }
    if (n < kMaxChunk) std::fill(e + n, e + kMaxChunk, 0.0f);
    runSlot(k, l, r, e, n);
  }
  runAmp(p, l, r, n);

  // The input is clean, so only the chain itself (a runaway) can make a non-finite value: the
  // next chunk starts clean.
  if (!allFinite(l, r, n)) {
    reset();
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
  }
}

void ChainKernel::runSlot(int kind, float* l, float* r, const float* e, int n) {
  // Blended kernels are not called at all for frames at or below the silent engage amount.
  const auto mono = [&](MonoSampleKernel auto& kernel) {
    const Run run = audibleRun(e, n);
    for (int j = run.first; j < run.last; ++j) {
      const float y = kernel.process((l[j] + r[j]) * 0.5f);
      blendInto(l[j], r[j], y, y, e[j]);
    }
  };
  const auto stereo = [&](StereoSampleKernel auto& kernel) {
    const Run run = audibleRun(e, n);
    for (int j = run.first; j < run.last; ++j) {
      const Stereo y = kernel.process(l[j], r[j]);
      blendInto(l[j], r[j], y.l, y.r, e[j]);
    }
  };
  // These take the engage amount themselves and run every frame, so their tails ring out.
  const auto engaged = [&](EngagedSampleKernel auto& kernel) {
    for (int j = 0; j < n; ++j) {
      const Stereo y = kernel.process(l[j], r[j], e[j]);
      l[j] = y.l;
      r[j] = y.r;
    }
  };
  // A block kernel runs over the audible run, moved to the start of its own array.
  const auto monoBlock = [&](MonoChunkKernel auto& kernel) {
    const Run run = audibleRun(e, n);
    const int len = run.last - run.first;
    float* const ml = l + run.first;
    float* const mr = r + run.first;
    float y[kMaxChunk] = {};
    int j = 0;
    for (; j + 4 <= len; j += 4) store4(y + j, (load4(ml + j) + load4(mr + j)) * splat4(0.5f));
    for (; j < len; ++j) y[j] = (ml[j] + mr[j]) * 0.5f;
    kernel.processBlock(y, len);
    blendFrames(ml, mr, y, y, e + run.first, len);
  };
  switch (static_cast<PedalKind>(kind)) {
    case PedalKind::comp:
      mono(comp);
      break;
    case PedalKind::drive:
      mono(drive);
      break;
    case PedalKind::fuzz:
      monoBlock(fuzz);
      break;
    case PedalKind::chorus:
      chorus.processBlock(l, r, e, n);
      break;
    case PedalKind::delay:
      delay.processBlock(l, r, e, n);
      break;
    case PedalKind::looper:
      break;  // no looper runs in this unit: the pair passes unchanged
    case PedalKind::quartz:
      stereo(quartz);
      break;
    case PedalKind::springs:
      soak.processBlock(l, r, e, n);
      break;
    case PedalKind::caravan:
      caravan.processBlock(l, r, e, n);
      break;
    case PedalKind::lighthouse:
      lighthouse.processBlock(l, r, e, n);
      break;
    case PedalKind::hourglass:
      engaged(hourglass);
      break;
    case PedalKind::wireless:
      wireless.processBlock(l, r, e, n);
      break;
    case PedalKind::reverb:
      reverb.processBlock(l, r, e, n);
      break;
  }
}

// The amp crossfade moves 0.004 of the way per frame and snaps within 0.001; at 0 the amp does not
// run. The target is read once per chunk, so the frames that run the amp are one contiguous run.
void ChainKernel::runAmp(const RigParams& p, float* l, float* r, int n) {
  const float a = p.ampOn.load(kRelaxed) != 0 ? 1.0f : 0.0f;
  // Settled (the usual case): the amp fully in runs in place, fully out does not run.
  if (ampMixPrimed && ampMix == a) {
    if (a > 0.0f) amp.processBlock(l, r, n);
    return;
  }
  float mix[kMaxChunk] = {};
  int first = n, last = -1;
  for (int j = 0; j < n; ++j) {
    if (!ampMixPrimed) {
      ampMix = a;
      ampMixPrimed = true;
    } else if (ampMix != a) {
      ampMix += (a - ampMix) * 0.004f;
      if (std::fabs(a - ampMix) < 0.001f) ampMix = a;
    }
    mix[j] = ampMix;
    if (ampMix > 0.0f) {
      first = std::min(first, j);
      last = j;
    }
  }
  if (last < 0) return;
  // The amp fully in for the whole chunk (the usual case): its output is the result, in place.
  if (first == 0 && last == n - 1 && mix[0] >= 1.0f && mix[n - 1] >= 1.0f) {
    amp.processBlock(l, r, n);
    return;
  }
  const int m = last - first + 1;
  float al[kMaxChunk] = {}, ar[kMaxChunk] = {};
  std::memcpy(al, l + first, static_cast<std::size_t>(m) * sizeof(float));
  std::memcpy(ar, r + first, static_cast<std::size_t>(m) * sizeof(float));
  amp.processBlock(al, ar, m);
  for (int j = 0; j < m; ++j) {
    const float w = mix[first + j];
    float& dl = l[first + j];
    float& dr = r[first + j];
    if (w >= 1.0f) {
      dl = al[j];
      dr = ar[j];
    } else {
      dl = dl + w * (al[j] - dl);
      dr = dr + w * (ar[j] - dr);
    }
  }
}

void ChainKernel::updateControls(const RigParams& p) {
  const int32_t revision = p.revision.load(std::memory_order_acquire);
  if (revision != lastRevision) {
    lastRevision = revision;
    convert(p);
  }
  fireOneShots(p);
  controlAmp(p);
}

void ChainKernel::convert(const RigParams& p) {
  const RigParams& d = kDefaults;
  const float sr = sampleRate;
  comp.configure(knob(p.compSustain, d.compSustain), knob(p.compLevel, d.compLevel), sr);
  drive.configure(knob(p.driveDrive, d.driveDrive), knob(p.driveTone, d.driveTone), knob(p.driveLevel, d.driveLevel),
                  sr);
  fuzz.configure(knob(p.fuzzSustain, d.fuzzSustain), knob(p.fuzzTone, d.fuzzTone), knob(p.fuzzLevel, d.fuzzLevel));
  chorus.configure(knob(p.chRate, d.chRate), knob(p.chDepth, d.chDepth), knob(p.chLag, d.chLag),
                   knob(p.chBlend, d.chBlend), sr);
  delay.configure(sanitize(p.dlTimeMs.load(kRelaxed), static_cast<float>(kDelayMinMs), static_cast<float>(kDelayMaxMs),
                           d.dlTimeMs.load(kRelaxed)),
                  knob(p.dlFeedback, d.dlFeedback), knob(p.dlMix, d.dlMix), knob(p.dlMod, d.dlMod));

  // A day of 400 ms down to 40 ms.
  quartz.stepSamples = quartzTaperMs(knob(p.qzRate, d.qzRate)) * 0.001f * sr;
  quartz.mix = knob(p.qzMix, d.qzMix);
  const float lap = knob(p.qzLap, d.qzLap);
  quartz.lapLevel = lap * lap;
  quartz.swing = 0.6f * knob(p.qzSwing, d.qzSwing);
  quartz.pattern = static_cast<uint32_t>(p.qzBits.load(kRelaxed)) & 127u;

  const float soakKnob = knob(p.hsSoak, d.hsSoak);
  const float steam = knob(p.hsSteam, d.hsSteam);
  soak.temp = knob(p.hsTemp, d.hsTemp);
  soak.feedback = 0.5f + 0.47f * soakKnob;
  soak.steamDepth = steam * steam * std::min(0.012f * sr, 700.0f);
  soak.lpCoef = cornerCoef(350.0f + 6500.0f * std::pow(0.12f, knob(p.hsMurk, d.hsMurk)), sr);
  soak.mix = knob(p.hsMix, d.hsMix);
  soak.bubbleAmt = 0.22f * soakKnob;

  caravan.pace = knob(p.cvPace, d.cvPace);
  caravan.sway = knob(p.cvSway, d.cvSway);
  caravan.mirage = knob(p.cvMirage, d.cvMirage);
  caravan.bells = knob(p.cvBells, d.cvBells);
  caravan.drone = knob(p.cvDrone, d.cvDrone);

  lighthouse.beam = knob(p.lhBeam, d.lhBeam);
  lighthouse.lens = knob(p.lhLens, d.lhLens);
  lighthouse.fog = knob(p.lhFog, d.lhFog);
  lighthouse.mix = knob(p.lhMix, d.lhMix);

  hourglass.grain = knob(p.hgGrain, d.hgGrain);
  hourglass.pour = knob(p.hgPour, d.hgPour);
  hourglass.turn = knob(p.hgTurn, d.hgTurn);
  hourglass.sift = knob(p.hgSift, d.hgSift);
  hourglass.mix = knob(p.hgMix, d.hgMix);

  wireless.dial = knob(p.amDial, d.amDial);
  wireless.drift = knob(p.amDrift, d.amDrift);
  wireless.hiss = knob(p.amStatic, d.amStatic);
  wireless.glow = knob(p.amGlow, d.amGlow);
  wireless.mix = knob(p.amMix, d.amMix);

  const int32_t mode = p.rvMode.load(kRelaxed);
  reverb.configure(knob(p.rvDecay, d.rvDecay), knob(p.rvTone, d.rvTone), knob(p.rvMod, d.rvMod), knob(p.rvMix, d.rvMix),
                   mode < 0 ? 0 : (mode > 2 ? 2 : mode));
}

// Requests are counters: one that moved fires once, however often it was bumped in between.
void ChainKernel::fireOneShots(const RigParams& p) {
  const int32_t lapReset = p.qzLapReset.load(kRelaxed);
  if (lapReset != lastQzLapReset) {
    lastQzLapReset = lapReset;
    quartz.lapWrite = quartz.lapFilled = 0;
    quartz.lapPosF = 0.0f;
  }
  // Releasing a held pool fires the geyser.
  const bool hold = p.hsHold.load(kRelaxed) != 0;
  if (!hold && soak.holdActive) soak.geyser = 1.0f;
  soak.holdActive = hold;
  soak.stirTarget = clampf(p.hsStir.load(kRelaxed), 0.0f, 1.0f);

  const int32_t bell = p.cvBellTap.load(kRelaxed);
  if (bell != lastCvBellTap) {
    lastCvBellTap = bell;
    caravan.tapPending = true;
  }
  const int32_t horn = p.lhHornTap.load(kRelaxed);
  if (horn != lastLhHornTap) {
    lastLhHornTap = horn;
    lighthouse.hornOn = saturatingInt(lighthouse.sr * 1.2f);
  }
  const int32_t flip = p.hgFlipTap.load(kRelaxed);
  if (flip != lastHgFlipTap) {
    lastHgFlipTap = flip;
    hourglass.flipRemain = saturatingInt(hourglass.sr * 2.4f);
  }
}

void ChainKernel::controlAmp(const RigParams& p) {
  const RigParams& d = kDefaults;
  AmpControls c;
  c.bassSpeaker = p.ampBassSpeaker.load(kRelaxed) != 0;
  c.cabIndex = p.ampCabIndex.load(kRelaxed);
  c.volume = knob(p.ampVolume, d.ampVolume);
  c.treble = knob(p.ampTreble, d.ampTreble);
  c.bass = knob(p.ampBass, d.ampBass);
  c.reverb = knob(p.ampReverb, d.ampReverb);
  c.dwell = knob(p.ampDwell, d.ampDwell);
  c.tremSpeed = knob(p.ampTremSpeed, d.ampTremSpeed);
  c.tremIntensity = knob(p.ampTremIntensity, d.ampTremIntensity);
  c.master = knob(p.ampMaster, d.ampMaster);
  amp.control(c);
}

}  // namespace k72

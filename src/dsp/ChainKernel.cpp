// The chain kernel: board walking, engage smoothing, amp crossfade, control conversion, one-shots.
#include "src/dsp/ChainKernel.h"

#include <cmath>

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

} // namespace

void ChainKernel::prepare(float rate) {
    sampleRate = std::isfinite(rate) && rate > 0.0f ? rate : 48000.0f;
    const float sr = sampleRate;
    drive.prepare(sr);
    fuzz.prepare(sr);
    delay.prepare(sr);
    reverb.prepare(sr);
    amp.prepare(sr);
    comp.reset();
    chorus.prepare(sr);
    engageCoef = timeConstantCoef(0.008f, sr);
    lastRevision = -1;
    controlCounter = 0;
}

void ChainKernel::reset() {
    comp.reset();
    drive.reset();
    fuzz.reset();
    chorus.reset();
    delay.reset();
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
    if (controlCounter == 0) updateControls(p);
    controlCounter = (controlCounter + 1) & 15;

    Stereo s{l, r};
    uint32_t seen = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        const int k = kindAt(order, slot);
        if (k >= kKinds || (seen & (1u << k)) != 0) continue;
        seen |= 1u << k;
        const float target = (mask & (1u << k)) != 0 ? 1.0f : 0.0f;
        float& e = engageAmt[static_cast<std::size_t>(k)];
        e += (target - e) * engageCoef;
        s = runSlot(k, s, e);
    }

    const float a = p.ampOn.load(kRelaxed) != 0 ? 1.0f : 0.0f;
    if (!ampMixPrimed) {
        ampMix = a;
        ampMixPrimed = true;
    } else if (ampMix != a) {
        ampMix += (a - ampMix) * 0.004f;
        if (std::fabs(a - ampMix) < 0.001f) ampMix = a;
    }
    if (ampMix > 0.0f) {
        const Stereo w = amp.process(s.l, s.r);
        if (ampMix >= 1.0f) {
            s = w;
        } else {
            s.l += ampMix * (w.l - s.l);
            s.r += ampMix * (w.r - s.r);
        }
    }

    // Whatever got into the state (a non-finite input, a runaway), the next frame starts clean.
    if (!std::isfinite(s.l) || !std::isfinite(s.r)) {
        reset();
        return {0.0f, 0.0f};
    }
    return s;
}

Stereo ChainKernel::runSlot(int kind, Stereo in, float e) {
    const auto blendMono = [&](float y) { return Stereo{in.l + e * (y - in.l), in.r + e * (y - in.r)}; };
    const auto blend = [&](Stereo y) { return Stereo{in.l + e * (y.l - in.l), in.r + e * (y.r - in.r)}; };
    switch (static_cast<PedalKind>(kind)) {
    case PedalKind::comp:
        return e > kSilentEngage ? blendMono(comp.process((in.l + in.r) * 0.5f)) : in;
    case PedalKind::drive:
        return e > kSilentEngage ? blendMono(drive.process((in.l + in.r) * 0.5f)) : in;
    case PedalKind::fuzz:
        return e > kSilentEngage ? blendMono(fuzz.process((in.l + in.r) * 0.5f)) : in;
    case PedalKind::chorus:
        return e > kSilentEngage ? blend(chorus.process(in.l, in.r)) : in;
    case PedalKind::delay:
        return delay.process(in.l, in.r, e);
    case PedalKind::reverb:
        return reverb.process(in.l, in.r, e);
    case PedalKind::looper:
    default:
        // The looper slot passes audio unchanged; so do kinds whose kernel is not in this chain.
        return in;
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
    drive.configure(knob(p.driveDrive, d.driveDrive), knob(p.driveTone, d.driveTone),
                    knob(p.driveLevel, d.driveLevel), sr);
    fuzz.configure(knob(p.fuzzSustain, d.fuzzSustain), knob(p.fuzzTone, d.fuzzTone), knob(p.fuzzLevel, d.fuzzLevel));
    chorus.configure(knob(p.chRate, d.chRate), knob(p.chDepth, d.chDepth), knob(p.chLag, d.chLag),
                     knob(p.chBlend, d.chBlend), sr);
    delay.configure(sanitize(p.dlTimeMs.load(kRelaxed), 20.0f, 2000.0f, d.dlTimeMs.load(kRelaxed)),
                    knob(p.dlFeedback, d.dlFeedback), knob(p.dlMix, d.dlMix), knob(p.dlMod, d.dlMod));
    const int32_t mode = p.rvMode.load(kRelaxed);
    reverb.configure(knob(p.rvDecay, d.rvDecay), knob(p.rvTone, d.rvTone), knob(p.rvMod, d.rvMod),
                     knob(p.rvMix, d.rvMix), mode < 0 ? 0 : (mode > 2 ? 2 : mode));
}

void ChainKernel::fireOneShots(const RigParams& p) {
    lastQzLapReset = p.qzLapReset.load(kRelaxed);
    lastCvBellTap = p.cvBellTap.load(kRelaxed);
    lastLhHornTap = p.lhHornTap.load(kRelaxed);
    lastHgFlipTap = p.hgFlipTap.load(kRelaxed);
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

} // namespace k72

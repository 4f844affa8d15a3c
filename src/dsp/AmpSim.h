// The amplifier: preamp with bright shelf and tone stack, spring reverb, tremolo, sagging power stage, cabinet.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "src/dsp/Biquad.h"
#include "src/dsp/CabIR.h"
#include "src/dsp/CabSim.h"
#include "src/dsp/DspMath.h"
#include "src/dsp/EnvelopeFollower.h"
#include "src/dsp/SpringReverb.h"
#include "src/dsp/ToneStack.h"

namespace k72 {

// Knob values for one control step, already clamped to their ranges by the caller.
struct AmpControls {
    bool bassSpeaker = false;
    int32_t cabIndex = 0;   // 1-based impulse response, 0 = built-in cabinet
    float volume = 0.35f, treble = 0.55f, bass = 0.5f, reverb = 0.25f, dwell = 0.4f;
    float tremSpeed = 0.35f, tremIntensity = 0.0f, master = 0.7f;
};

struct AmpSim {
    struct IRPair {
        CabIR l, r;
    };

    Biquad dcL, dcR;
    Biquad brightL, brightR;
    ToneStack stackL, stackR;
    CabSim cabL, cabR;
    CabSim bassCabL, bassCabR;
    bool bassSpeaker = false;
    std::vector<IRPair> irBank;
    int32_t irIndex = 0;
    SpringReverb spring;
    EnvelopeFollower sag;
    double tremPhase = 0.0;
    float sr = 48000.0f;
    float preGain = 1.0f;
    float powerDrive = 1.0f;
    double tremInc = 0.0;
    float tremIntensity = 0.0f;
    float reverbDwell = 0.0f;
    float reverbMix = 0.0f;
    float master = 1.0f;
    float sagAttack = 0.0f, sagRelease = 0.0f;
    float lastVolume = -1.0f, lastTreble = -1.0f, lastBass = -1.0f;
    float tremGain = 1.0f;

    void prepare(float sampleRate);
    void reset();

    // Replaces the impulse-response bank (one convolver pair per list, in order). Allocates: call
    // only while no render call runs. An index past the new bank falls back to the built-in cabinet.
    void setIRBank(const std::vector<std::vector<float>>& taps);

    // One control step (every 16 samples): knob-derived values, redesigns when the knobs moved,
    // the tremolo and the spring's wobble.
    void control(const AmpControls& c);

    Stereo process(float l, float r) {
        float uL = 3.2f * stackL(preamp(brightL(dcL(l))));
        float uR = 3.2f * stackR(preamp(brightR(dcR(r))));
        if (reverbMix > 0.001f) {
            const Stereo e = spring.process((uL + uR) * 0.5f, reverbDwell + 0.15f);
            uL += reverbMix * e.l;
            uR += reverbMix * e.r;
        }
        uL *= tremGain;
        uR *= tremGain;
        const float env = sag.process((std::fabs(uL) + std::fabs(uR)) * 0.5f, sagAttack, sagRelease);
        // A louder signal lowers the drive; the makeup restores part of the level.
        const float k = 1.0f / (1.0f + 0.35f * env * powerDrive);
        const float makeup = 1.0f + 0.3f * (1.0f - k);
        const float wL = std::tanh(uL * powerDrive * k) * makeup;
        const float wR = std::tanh(uR * powerDrive * k) * makeup;
        float cL, cR;
        if (bassSpeaker) {
            cL = bassCabL(wL);
            cR = bassCabR(wR);
        } else if (irIndex >= 1 && irIndex <= static_cast<int32_t>(irBank.size())) {
            IRPair& ir = irBank[static_cast<std::size_t>(irIndex - 1)];
            cL = ir.l(wL);
            cR = ir.r(wR);
        } else {
            cL = cabL(wL);
            cR = cabR(wR);
        }
        return {cL * master, cR * master};
    }

private:
    // The biased tanh stage, minus the bias's own tanh so that silence stays at 0.
    float preamp(float x) const { return std::tanh(0.25f * preGain * x + 0.2f) - kPreBias; }

    static inline const float kPreBias = std::tanh(0.2f);
};

} // namespace k72

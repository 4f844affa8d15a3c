// Amp preparation, reset, impulse-response bank and the control step.
#include "src/dsp/AmpSim.h"

namespace k72 {

void AmpSim::prepare(float sampleRate) {
    sr = sampleRate;
    dcL.setHighPass(10.0f, 0.7f, sr);
    dcR.setHighPass(10.0f, 0.7f, sr);
    cabL.configure(false, sr);
    cabR.configure(false, sr);
    bassCabL.configure(true, sr);
    bassCabR.configure(true, sr);
    spring.prepare(sr);
    sagAttack = timeConstantCoef(0.005f, sr);
    sagRelease = timeConstantCoef(0.06f, sr);
    lastVolume = lastTreble = lastBass = -1.0f;
    reset();
}

void AmpSim::reset() {
    dcL.reset();
    dcR.reset();
    brightL.reset();
    brightR.reset();
    stackL.reset();
    stackR.reset();
    cabL.reset();
    cabR.reset();
    bassCabL.reset();
    bassCabR.reset();
    for (IRPair& ir : irBank) {
        ir.l.reset();
        ir.r.reset();
    }
    spring.reset();
    sag.reset();
    tremGain = 1.0f;
}

void AmpSim::setIRBank(const std::vector<std::vector<float>>& taps) {
    std::vector<IRPair> bank;
    bank.reserve(taps.size());
    for (const std::vector<float>& t : taps) bank.push_back({CabIR(t), CabIR(t)});
    irBank = std::move(bank);
    if (irIndex > static_cast<int32_t>(irBank.size())) irIndex = 0;
}

void AmpSim::control(const AmpControls& c) {
    bassSpeaker = c.bassSpeaker;
    irIndex = c.cabIndex >= 1 && c.cabIndex <= static_cast<int32_t>(irBank.size()) ? c.cabIndex : 0;
    preGain = 0.5f * std::pow(60.0f, c.volume);
    if (c.volume != lastVolume) {
        brightL.setHighShelf(2000.0f, (1.0f - c.volume) * 7.0f, sr);
        brightR.setHighShelf(2000.0f, (1.0f - c.volume) * 7.0f, sr);
        lastVolume = c.volume;
    }
    if (c.treble != lastTreble || c.bass != lastBass) {
        stackL.update(c.treble, c.bass, sr);
        stackR.update(c.treble, c.bass, sr);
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
        const double s = std::sin(6.283185307179586 * tremPhase);
        tremGain = 1.0f - tremIntensity * static_cast<float>(((0.3 * s * s + s) / 1.3) * 0.5 + 0.5);
    } else {
        tremGain = 1.0f;
    }
    spring.advanceWobble();
}

} // namespace k72

// Turning a rig into the parameter block: knob-to-field mapping, cabinet choice, board packing.
#include "src/dsp/RigParams.h"

#include "src/dsp/DspMath.h"
#include "src/rig/KnobTaper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace k72 {
namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// Counters wrap: the arithmetic is done unsigned, where overflow is defined.
std::int32_t wrappedIncrement(std::int32_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
}

// Nearest integer, halves away from zero, saturating at the 32-bit range; NaN gives 0.
std::int32_t roundedInt32(double value) { return saturatingInt<std::int32_t>(std::round(value)); }

// Knobs that reach their field as plain values, converted to float without clamping.
struct KnobField {
  PedalKind kind;
  int knob;
  std::atomic<float> RigParams::*field;
};

constexpr KnobField plainKnobs[] = {
    {PedalKind::comp, 0, &RigParams::compSustain},  {PedalKind::comp, 1, &RigParams::compLevel},
    {PedalKind::drive, 0, &RigParams::driveDrive},  {PedalKind::drive, 1, &RigParams::driveTone},
    {PedalKind::drive, 2, &RigParams::driveLevel},  {PedalKind::fuzz, 0, &RigParams::fuzzSustain},
    {PedalKind::fuzz, 1, &RigParams::fuzzTone},     {PedalKind::fuzz, 2, &RigParams::fuzzLevel},
    {PedalKind::chorus, 0, &RigParams::chRate},     {PedalKind::chorus, 1, &RigParams::chDepth},
    {PedalKind::chorus, 2, &RigParams::chLag},      {PedalKind::chorus, 3, &RigParams::chBlend},
    {PedalKind::delay, 1, &RigParams::dlFeedback},  {PedalKind::delay, 2, &RigParams::dlMix},
    {PedalKind::delay, 3, &RigParams::dlMod},       {PedalKind::looper, 0, &RigParams::loopLevel},
    {PedalKind::quartz, 0, &RigParams::qzRate},     {PedalKind::quartz, 1, &RigParams::qzMix},
    {PedalKind::quartz, 2, &RigParams::qzLap},      {PedalKind::quartz, 3, &RigParams::qzSwing},
    {PedalKind::springs, 0, &RigParams::hsSoak},    {PedalKind::springs, 1, &RigParams::hsSteam},
    {PedalKind::springs, 2, &RigParams::hsMurk},    {PedalKind::springs, 3, &RigParams::hsMix},
    {PedalKind::springs, 4, &RigParams::hsTemp},    {PedalKind::caravan, 0, &RigParams::cvPace},
    {PedalKind::caravan, 1, &RigParams::cvSway},    {PedalKind::caravan, 2, &RigParams::cvMirage},
    {PedalKind::caravan, 3, &RigParams::cvBells},   {PedalKind::caravan, 4, &RigParams::cvDrone},
    {PedalKind::lighthouse, 0, &RigParams::lhBeam}, {PedalKind::lighthouse, 1, &RigParams::lhLens},
    {PedalKind::lighthouse, 2, &RigParams::lhFog},  {PedalKind::lighthouse, 3, &RigParams::lhMix},
    {PedalKind::hourglass, 0, &RigParams::hgGrain}, {PedalKind::hourglass, 1, &RigParams::hgPour},
    {PedalKind::hourglass, 2, &RigParams::hgTurn},  {PedalKind::hourglass, 3, &RigParams::hgSift},
    {PedalKind::hourglass, 4, &RigParams::hgMix},   {PedalKind::wireless, 0, &RigParams::amDial},
    {PedalKind::wireless, 1, &RigParams::amDrift},  {PedalKind::wireless, 2, &RigParams::amStatic},
    {PedalKind::wireless, 3, &RigParams::amGlow},   {PedalKind::wireless, 4, &RigParams::amMix},
    {PedalKind::reverb, 0, &RigParams::rvDecay},    {PedalKind::reverb, 1, &RigParams::rvTone},
    {PedalKind::reverb, 2, &RigParams::rvMod},      {PedalKind::reverb, 3, &RigParams::rvMix},
};

// Delay time on its taper (20 ms to 2 s). A knob that is not finite takes the delay's default time knob.
double delayTimeMs(double knob) {
  const double value = std::isfinite(knob) ? std::clamp(knob, 0.0, 1.0) : defaultKnobs(PedalKind::delay)[0];
  return delayTaperMs(value);
}

// The 1-based impulse response the amp uses: the rig's cabinet number (4 when absent, truncated)
// when it names a loaded response, else the fourth or the last loaded; 0 when none are loaded.
std::int32_t cabinetIndex(const AmpConfig& amp, int irCount) {
  if (irCount <= 0) return 0;
  const double wanted = std::trunc(amp.cabIR.value_or(4.0));
  if (wanted >= 1.0 && wanted <= irCount)  // false for NaN and infinities
    return static_cast<std::int32_t>(wanted);
  return std::min(irCount, 4);
}

// Knobs go to the block as they are (the kernels clamp them), except that a finite value beyond float's range
// (1e300 in a rig file) saturates at float's largest instead of becoming an infinity, which would play as the
// knob's default rather than its end stop.
float toBlock(double v) {
  constexpr double most = std::numeric_limits<float>::max();
  return static_cast<float>(std::isfinite(v) ? std::clamp(v, -most, most) : v);
}

// Stores every field that follows a pedal knob, but the delay time; `knob(kind, at)` reads the knob.
template <typename KnobOf>
void storePedalKnobs(RigParams& p, const KnobOf& knob) {
  for (const auto& k : plainKnobs) (p.*k.field).store(toBlock(knob(k.kind, k.knob)), relaxed);
  p.loopBPM.store(toBlock(looperTempoBPM(knob(PedalKind::looper, 1))), relaxed);
  p.loopCountIn.store(knob(PedalKind::looper, 2) > 0.5 ? 1 : 0, relaxed);
  p.loopAuto.store(knob(PedalKind::looper, 3) > 0.5 ? 1 : 0, relaxed);
  p.qzBits.store(roundedInt32(127.0 * knob(PedalKind::quartz, 4)), relaxed);
  p.rvMode.store(reverbModeRow(knob(PedalKind::reverb, 4)), relaxed);
}

}  // namespace

RigParams::RigParams() {
  storePedalKnobs(*this, [](PedalKind kind, int at) { return PedalConfig{kind, false, {}}.value(at); });
}

void RigParams::apply(const Rig& rig, int irCount) {
  std::lock_guard lock(writerMutex_);

  std::array<PedalConfig, pedalKindCount> pedals;
  for (auto kind : allPedalKinds) pedals[rawValue(kind)] = rig.config(kind);
  auto knob = [&](PedalKind kind, int at) { return pedals[rawValue(kind)].value(at); };

  storePedalKnobs(*this, knob);
  dlTimeMs.store(static_cast<float>(delayTimeMs(knob(PedalKind::delay, 0))), relaxed);

  ampCabIndex.store(cabinetIndex(rig.amp, irCount), relaxed);
  ampVolume.store(toBlock(rig.amp.volume), relaxed);
  ampTreble.store(toBlock(rig.amp.treble), relaxed);
  ampBass.store(toBlock(rig.amp.bass), relaxed);
  ampReverb.store(toBlock(rig.amp.reverb), relaxed);
  ampDwell.store(toBlock(rig.amp.dwell), relaxed);
  ampTremSpeed.store(toBlock(rig.amp.speed), relaxed);
  ampTremIntensity.store(toBlock(rig.amp.intensity), relaxed);
  ampMaster.store(toBlock(rig.amp.master), relaxed);
  ampOn.store(rig.amp.on.value_or(true) ? 1 : 0, relaxed);

  // Ten slots of 15 (empty); the first ten board entries fill them in order.
  std::uint64_t order = 0xFF'FFFF'FFFFull;
  std::uint32_t mask = 0;
  const std::size_t packed = std::min<std::size_t>(rig.chain.size(), 10);
  for (std::size_t slot = 0; slot < packed; ++slot) {
    const auto& pedal = rig.chain[slot];
    const auto raw = static_cast<std::uint64_t>(rawValue(pedal.kind));
    const unsigned shift = 4u * static_cast<unsigned>(slot);
    order = (order & ~(std::uint64_t{0xF} << shift)) | (raw << shift);
    if (pedal.enabled) mask |= std::uint32_t{1} << raw;
  }
  chainOrder.store(order, relaxed);
  bypassMask.store(mask, relaxed);

  // Last: a reader that sees this revision sees everything above.
  revision.store(wrappedIncrement(revision.load(relaxed)), std::memory_order_release);
}

void RigParams::increment(std::atomic<std::int32_t>& counter) {
  std::lock_guard lock(writerMutex_);
  // Release: a reader that loads the counter with acquire also sees what the writer stored before it.
  counter.store(wrappedIncrement(counter.load(relaxed)), std::memory_order_release);
}

}  // namespace k72

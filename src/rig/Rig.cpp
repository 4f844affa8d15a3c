// The rig record's operations: pedal knobs, amp values by key, the empty rig and the board rules.
#include "src/rig/Rig.h"

#include "src/rig/AmpFields.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace k72 {

// ---- PedalConfig ----

PedalConfig PedalConfig::defaults(PedalKind kind, bool enabled) {
  // The span looks into the shared constant table; copying it gives the pedal its own editable
  // list, hidden knobs included.
  const auto knobs = defaultKnobs(kind);
  return PedalConfig{kind, enabled, std::vector<double>(knobs.begin(), knobs.end())};
}

// Falls back in steps: the stored value, then the kind's default, then 0.5. A delay holding only
// {0.6} gives 0.6 at index 0, its default 0.45 at index 1, and 0.5 at index 9 or -1.
double PedalConfig::value(int at) const {
  if (at < 0) return 0.5;
  const auto index = static_cast<std::size_t>(at);
  if (index < knobs.size()) return knobs[index];
  const auto defaults = defaultKnobs(kind);
  if (index < defaults.size()) return defaults[index];
  return 0.5;
}

void PedalConfig::setKnob(int index, double value) {
  // A NaN has no place on a 0...1 knob and would make the rig unwritable as JSON.
  if (index < 0 || std::isnan(value)) return;
  const auto at = static_cast<std::size_t>(index);
  // Grows the list just far enough and fills any gap with 0.5: setting index 2 to 1.4 on an empty
  // list leaves {0.5, 0.5, 1.0}.
  if (at >= knobs.size()) knobs.resize(at + 1, 0.5);
  knobs[at] = std::clamp(value, 0.0, 1.0);
}

// ---- AmpConfig ----

double AmpConfig::value(std::string_view key) const {
  if (auto field = ampField(key)) return this->*field;
  // cabIR is optional and so cannot sit in the table of plain double fields. Unset, it reads as
  // 0.0, the same as an unknown key.
  if (key == "cabIR") return cabIR.value_or(0.0);
  return 0.0;
}

void AmpConfig::setValue(double value, std::string_view key) {
  // Clamping would let a NaN through, because its comparisons are all false, so it is turned away
  // first. An unknown key changes nothing.
  if (std::isnan(value)) return;
  const double clamped = std::clamp(value, 0.0, 1.0);
  if (auto field = ampField(key))
    this->*field = clamped;
  else if (key == "cabIR")
    cabIR = clamped;
}

// The keys must match those in ampFields letter for letter, or the knob would read 0.0 and ignore
// changes.
const std::array<AmpKnobDef, 4> AmpKnobDef::toneRow = {{
    {"volume", "VOLUME"},
    {"treble", "TREBLE"},
    {"bass", "BASS"},
    {"master", "MASTER"},
}};

const std::array<AmpKnobDef, 4> AmpKnobDef::effectsRow = {{
    {"reverb", "REVERB"},
    {"dwell", "DWELL"},
    {"speed", "SPEED"},
    {"intensity", "INTENSITY"},
}};

// ---- Rig ----

Rig::Rig() : name("INIT RIG") {
  // Only these seven kinds start on the board, and the list order is their chain order.
  for (auto kind : {PedalKind::looper, PedalKind::comp, PedalKind::drive, PedalKind::fuzz, PedalKind::chorus,
                    PedalKind::delay, PedalKind::reverb})
    chain.push_back(PedalConfig::defaults(kind));
}

// The chain is taken as given; duplicates and extra pedals stay until normalize() is called.
Rig::Rig(std::string rigName, std::optional<double> savedAt, std::vector<PedalConfig> pedals, AmpConfig ampSettings)
    : name(std::move(rigName)), ts(savedAt), chain(std::move(pedals)), amp(ampSettings) {}

// Returns a copy, so editing it leaves the rig unchanged; use find() to edit a pedal in place.
PedalConfig Rig::config(PedalKind kind) const {
  const PedalConfig* p = find(kind);
  return p ? *p : PedalConfig::defaults(kind);
}

// Gives the first pedal of the kind. The pointer leads into the chain's storage, so adding,
// removing or normalizing pedals can invalidate it.
PedalConfig* Rig::find(PedalKind kind) {
  auto it = std::find_if(chain.begin(), chain.end(), [&](const PedalConfig& p) { return p.kind == kind; });
  return it != chain.end() ? &*it : nullptr;
}

// Casting const away is harmless here, as the other overload only reads and the result becomes
// const again.
const PedalConfig* Rig::find(PedalKind kind) const { return const_cast<Rig*>(this)->find(kind); }

std::vector<PedalKind> Rig::kindsOffBoard() const {
  std::vector<PedalKind> off;
  for (auto kind : allPedalKinds)
    if (!has(kind)) off.push_back(kind);
  return off;
}

// Keeps the first pedal of each kind in chain order, then cuts the tail beyond eight. Duplicates
// go first so that they take no places: ten pedals with three repeats end as seven, with none cut.
void Rig::normalize() {
  std::array<bool, pedalKindCount> seen{};
  std::vector<PedalConfig> kept;
  for (auto& pedal : chain) {
    if (seen[rawValue(pedal.kind)]) continue;
    seen[rawValue(pedal.kind)] = true;
    kept.push_back(std::move(pedal));
  }
  if (kept.size() > 8) kept.resize(8);
  chain = std::move(kept);
}

}  // namespace k72

// Reads of the dock's settings, and their clamped form for the string synthesizer.
#include "src/ui/guitar/GuitarSettings.h"

#include <algorithm>
#include <cmath>

namespace k72 {

// Readers fetch from the store on every call and fall back to a default when the store is null or
// the key is missing. pluckSettings() clamps copies of four readings, so a stored pickup of 7
// still reads as 7 here but reaches the synthesizer as 2.
std::int64_t GuitarSettings::pickup() const {
  return store_ ? store_->getInt(pickupKey).value_or(defaultPickup) : defaultPickup;
}

double GuitarSettings::tone(bool bass) const {
  return store_ ? store_->getDouble(toneKeyFor(bass)).value_or(defaultTone) : defaultTone;
}

double GuitarSettings::volume(bool bass) const {
  return store_ ? store_->getDouble(volumeKeyFor(bass)).value_or(defaultVolume) : defaultVolume;
}

std::int64_t GuitarSettings::pickStyle(bool bass) const {
  const std::int64_t fallback = defaultStyleFor(bass);
  return store_ ? store_->getInt(styleKeyFor(bass)).value_or(fallback) : fallback;
}

bool GuitarSettings::autoStrum() const { return store_ ? store_->getBool(autoStrumKey).value_or(false) : false; }

std::int32_t GuitarSettings::clampPickup(std::int64_t value) {
  // Clamping in 64 bits before the cast keeps a huge stored value from wrapping into range.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 2));
}

std::int32_t GuitarSettings::clampStyle(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 1));
}

double GuitarSettings::clampUnit(double value, double fallback) {
  // std::clamp would let a NaN through, so finiteness is tested first; infinities take the
  // fallback too.
  return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : fallback;
}

PluckSettings GuitarSettings::pluckSettings(bool bass) const {
  return PluckSettings{clampPickup(pickup()), static_cast<float>(clampUnit(tone(bass), defaultTone)),
                       static_cast<float>(clampUnit(volume(bass), defaultVolume)), clampStyle(pickStyle(bass))};
}

}  // namespace k72

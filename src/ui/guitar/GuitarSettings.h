// The guitar dock's stored settings: pickup, and tone, volume and pick style once per instrument, with the
// readings the string synthesizer takes (clamped to what it can use; the stored values stay as they are).
#pragma once

#include "platform/foundation/Defaults.h"

#include <cstdint>
#include <string>

namespace k72 {

// The four synthesizer settings, ready to store into the string bank.
struct PluckSettings {
  std::int32_t pickup = 1;
  float tone = 0.7f;
  float volume = 0.85f;
  std::int32_t style = 1;
  bool operator==(const PluckSettings&) const = default;
};

class GuitarSettings {
 public:
  static constexpr const char* pickupKey = "bench.pickup";
  static constexpr const char* toneKey = "bench.tone";
  static constexpr const char* volumeKey = "bench.volume";
  static constexpr const char* pickStyleKey = "bench.pickStyle";
  static constexpr const char* autoStrumKey = "bench.autoStrum";
  static constexpr const char* bassToneKey = "bass.tone";
  static constexpr const char* bassVolumeKey = "bass.volume";
  static constexpr const char* bassStyleKey = "bass.pickStyle";
  static constexpr const char* chordsUpKey = "bench.up.chords";
  static constexpr const char* plateUpKey = "bench.up.plate";

  static constexpr std::int64_t defaultPickup = 1;
  static constexpr double defaultTone = 0.7;
  static constexpr double defaultVolume = 0.85;
  static constexpr std::int64_t defaultPickStyle = 1;
  static constexpr std::int64_t defaultBassStyle = 0;

  // `store` may be null: every setting then reads its default. The dock's controls write the keys through
  // the views' settings.
  explicit GuitarSettings(fnd::Defaults* store) : store_(store) {}

  // The current instrument's keys.
  static const char* toneKeyFor(bool bass) { return bass ? bassToneKey : toneKey; }
  static const char* volumeKeyFor(bool bass) { return bass ? bassVolumeKey : volumeKey; }
  static const char* styleKeyFor(bool bass) { return bass ? bassStyleKey : pickStyleKey; }
  static std::int64_t defaultStyleFor(bool bass) { return bass ? defaultBassStyle : defaultPickStyle; }

  // Stored values as they are (the default while a key is missing).
  std::int64_t pickup() const;
  double tone(bool bass) const;
  double volume(bool bass) const;
  std::int64_t pickStyle(bool bass) const;
  bool autoStrum() const;

  // What the synthesizer takes: pickup 0…2, pick style 0 or 1, tone and volume 0…1 (a value that is not
  // a number reads the default). A hand-edited store can hold anything; the filter and the gain stay safe.
  static std::int32_t clampPickup(std::int64_t value);
  static std::int32_t clampStyle(std::int64_t value);
  static double clampUnit(double value, double fallback);
  PluckSettings pluckSettings(bool bass) const;

 private:
  fnd::Defaults* store_;
};

}  // namespace k72

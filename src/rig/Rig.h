// The rig: a named record of the pedal board and the amp settings, with its JSON form and lenient reader
// (the record in Rig.cpp, the factory rigs in FactoryRigs.cpp, the JSON form in RigJSON.cpp).
#pragma once

#include "src/rig/PedalKind.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace k72 {

// One pedal on the board. The knob list may be shorter or longer than the kind's default list;
// missing knobs read their defaults (see value()).
struct PedalConfig {
  PedalKind kind = PedalKind::comp;
  bool enabled = false;  // engaged, not bypassed
  std::vector<double> knobs;

  // A pedal of that kind holding its default knobs.
  static PedalConfig defaults(PedalKind kind, bool enabled = false);

  // A board holds each kind at most once (after normalising), so the kind names the pedal.
  int id() const { return rawValue(kind); }

  // The stored knob at that index, else the kind's default there, else 0.5 (also for a negative index).
  double value(int at) const;

  // Pads the list with 0.5 up to and including the index, then stores the value clamped to 0...1.
  // A negative index or a NaN value changes nothing.
  void setKnob(int index, double value);

  // Knob lists compare element by element as numbers, so a NaN never equals anything.
  bool operator==(const PedalConfig&) const = default;
};

// The amp's settings, on the scale 0 to 1. The member defaults are the empty rig's amp.
struct AmpConfig {
  double volume = 0.45;
  double treble = 0.55;
  double bass = 0.5;
  double reverb = 0.25;
  double dwell = 0.4;
  double speed = 0.35;     // tremolo speed
  double intensity = 0.0;  // tremolo depth
  double master = 0.7;
  std::optional<double> cabIR;  // 1-based cabinet number among the loaded responses; absent: the default
  std::optional<bool> on;       // amp in the signal path; absent counts as on

  // "volume" … "master" read their field, "cabIR" the cabinet number (0 when absent); any other
  // key, compared case-sensitively, reads 0.
  double value(std::string_view key) const;

  // Clamps the value to 0...1 and stores it under one of the eight knob keys or "cabIR"; any other
  // key, or a NaN value, changes nothing.
  void setValue(double value, std::string_view key);

  bool operator==(const AmpConfig&) const = default;
};

// One knob of the amp head: the AmpConfig key it drives and its label.
struct AmpKnobDef {
  std::string_view id;
  std::string_view label;

  static const std::array<AmpKnobDef, 4> toneRow;     // volume, treble, bass, master
  static const std::array<AmpKnobDef, 4> effectsRow;  // reverb, dwell, speed, intensity
};

// A strict decode failed: missing key, wrong type, unknown pedal kind, malformed or oversized JSON.
class RigDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A preset: the whole sound of the unit in one value.
struct Rig {
  std::string name;                // also the rig's identity in lists
  std::optional<double> ts;        // save time, seconds since 1970; absent in factory rigs
  std::vector<PedalConfig> chain;  // board order, input to amp
  AmpConfig amp;

  // Documents larger than this, or nested deeper than maxJSONDepth, are refused unread.
  static constexpr std::size_t maxJSONBytes = std::size_t{1} << 20;
  static constexpr int maxJSONDepth = 64;

  // The empty rig "INIT RIG": looper, comp, drive, fuzz, chorus, delay, reverb, all disabled
  // with their default knobs, and the default amp.
  Rig();
  Rig(std::string name, std::optional<double> ts, std::vector<PedalConfig> chain, AmpConfig amp);

  // The nine factory rigs, built once on first use.
  static const std::vector<Rig>& factory();

  // The first board entry of that kind, else a disabled one with the default knobs.
  PedalConfig config(PedalKind kind) const;
  // The first board entry of that kind; null when the kind is not on the board.
  PedalConfig* find(PedalKind kind);
  const PedalConfig* find(PedalKind kind) const;
  bool has(PedalKind kind) const { return find(kind) != nullptr; }

  // The kinds, in raw order, that have no board entry.
  std::vector<PedalKind> kindsOffBoard() const;

  // Keeps the first entry of each kind, in order, and at most eight entries.
  void normalize();

  // Equal names, ts, chains and amps; numbers compare as numbers (a NaN never equals anything).
  bool operator==(const Rig&) const = default;

  // ---- JSON form ----
  // Writes compact JSON with the keys in a fixed order (rig: name, ts, chain, amp; pedal: kind,
  // enabled, knobs; amp: the eight knobs, cabIR, on); absent optionals are left out, never null.
  // Gives no value when any number is NaN or infinite, which JSON cannot hold.
  std::optional<std::string> encode() const;
  static std::optional<std::string> encodeArray(const std::vector<Rig>& rigs);

  // Strict decoding: every required key present with its JSON type, pedal kinds integral numbers
  // in 0...12, no defaults filled in. Unknown keys are ignored; an optional key holding null reads
  // as absent. Throws RigDecodeError.
  static Rig decode(std::string_view json);
  static std::vector<Rig> decodeArray(std::string_view json);

  // Strict decoding first; when that fails, keeps whatever of the document still makes a valid
  // rig and takes the rest from the base rig. Gives no value when the document is not a JSON
  // object (or is over the size or depth limits). Never throws.
  static std::optional<Rig> decodeLeniently(std::string_view json, const Rig& base);

  // The lenient reader for a list: every element that reads leniently, in order; elements that do
  // not are skipped. Gives no value when the document is not a JSON array. Never throws.
  static std::optional<std::vector<Rig>> decodeArrayLeniently(std::string_view json, const Rig& base);

  // Keeps, in order, only the "chain" elements that are objects whose "kind" is an integral number
  // in 0...12. An object without a "chain" array is left unchanged.
  static void dropUnknownKinds(nlohmann::json& object);
  static void dropUnknownKinds(nlohmann::ordered_json& object);

  // Deep merge: the overlay wins at every leaf, objects merge key by key, arrays and scalars
  // replace whole, keys only the base has survive. The readers parse into the map-backed form,
  // whose lookups stay fast however many keys a document holds.
  static nlohmann::json mergeJSON(const nlohmann::json& base, const nlohmann::json& overlay);
  static nlohmann::ordered_json mergeJSON(const nlohmann::ordered_json& base, const nlohmann::ordered_json& overlay);
};

}  // namespace k72

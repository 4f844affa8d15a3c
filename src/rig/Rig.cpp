// Rig operations, the factory rigs, the JSON form and the lenient reader.
#include "src/rig/Rig.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace k72 {

using Json = nlohmann::ordered_json;

// ---- PedalConfig ----

PedalConfig PedalConfig::defaults(PedalKind kind, bool enabled) {
  const auto knobs = defaultKnobs(kind);
  return PedalConfig{kind, enabled, std::vector<double>(knobs.begin(), knobs.end())};
}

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
  if (at >= knobs.size()) knobs.resize(at + 1, 0.5);
  knobs[at] = std::clamp(value, 0.0, 1.0);
}

// ---- AmpConfig ----

namespace {

struct AmpField {
  std::string_view key;
  double AmpConfig::*field;
};

constexpr AmpField ampFields[] = {
    {"volume", &AmpConfig::volume},       {"treble", &AmpConfig::treble}, {"bass", &AmpConfig::bass},
    {"reverb", &AmpConfig::reverb},       {"dwell", &AmpConfig::dwell},   {"speed", &AmpConfig::speed},
    {"intensity", &AmpConfig::intensity}, {"master", &AmpConfig::master},
};

double AmpConfig::*ampField(std::string_view key) {
  for (const auto& f : ampFields)
    if (f.key == key) return f.field;
  return nullptr;
}

}  // namespace

double AmpConfig::value(std::string_view key) const {
  if (auto field = ampField(key)) return this->*field;
  if (key == "cabIR") return cabIR.value_or(0.0);
  return 0.0;
}

void AmpConfig::setValue(double value, std::string_view key) {
  if (std::isnan(value)) return;
  const double clamped = std::clamp(value, 0.0, 1.0);
  if (auto field = ampField(key))
    this->*field = clamped;
  else if (key == "cabIR")
    cabIR = clamped;
}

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
  for (auto kind : {PedalKind::looper, PedalKind::comp, PedalKind::drive, PedalKind::fuzz, PedalKind::chorus,
                    PedalKind::delay, PedalKind::reverb})
    chain.push_back(PedalConfig::defaults(kind));
}

Rig::Rig(std::string name, std::optional<double> ts, std::vector<PedalConfig> chain, AmpConfig amp)
    : name(std::move(name)), ts(ts), chain(std::move(chain)), amp(amp) {}

namespace {

// The delay knob that gives that time on the delay's taper (time = 20 x 100^value ms).
double delayKnobFor(double ms) { return std::log(ms / 20.0) / std::log(100.0); }

// A factory rig: the looper (disabled, default knobs) first, then the given pedals, all engaged.
Rig factoryRig(std::string name, std::vector<std::pair<PedalKind, std::vector<double>>> pedals, AmpConfig amp) {
  std::vector<PedalConfig> chain{PedalConfig::defaults(PedalKind::looper)};
  for (auto& [kind, knobs] : pedals) chain.push_back(PedalConfig{kind, true, std::move(knobs)});
  return Rig(std::move(name), std::nullopt, std::move(chain), amp);
}

AmpConfig amp(double volume, double treble, double bass, double reverb, double dwell, double speed, double intensity,
              double master, std::optional<double> cabIR = std::nullopt) {
  return AmpConfig{volume, treble, bass, reverb, dwell, speed, intensity, master, cabIR, std::nullopt};
}

std::vector<Rig> makeFactory() {
  using K = PedalKind;
  return {
      factoryRig("DELUXE CLEAN", {}, amp(0.3, 0.55, 0.5, 0.22, 0.35, 0.35, 0, 0.74)),
      factoryRig("EDGE OF BREAKUP", {{K::comp, {0.35, 0.7}}}, amp(0.62, 0.55, 0.5, 0.18, 0.4, 0.35, 0, 0.55)),
      factoryRig("D1 WASH", {{K::chorus, {0.3, 0.35, 0.3, 0.45}}, {K::delay, {delayKnobFor(560), 0.6, 0.5, 0.35}}},
                 amp(0.34, 0.55, 0.5, 0.3, 0.45, 0.35, 0, 0.72)),
      factoryRig("FUZZ SUSTAIN", {{K::comp, {0.55, 0.65}}, {K::fuzz, {0.7, 0.45, 0.55}}},
                 amp(0.4, 0.55, 0.5, 0.25, 0.5, 0.35, 0, 0.97)),
      factoryRig("TREM ROOM", {}, amp(0.36, 0.55, 0.5, 0.35, 0.4, 0.42, 0.55, 0.71)),
      factoryRig("OCOTILLO SURF", {}, amp(0.3, 0.7, 0.4, 0.55, 0.75, 0.35, 0, 0.56, 1.0)),
      factoryRig("ZEVUDI ZUV", {{K::comp, {0.3, 0.68}}, {K::delay, {delayKnobFor(520), 0.5, 0.28, 0.3}}},
                 amp(0.42, 0.45, 0.55, 0.3, 0.42, 0.18, 0.38, 0.96)),
      factoryRig("HOT SPRINGS HAZE",
                 {{K::fuzz, {0.55, 0.4, 0.48}},
                  {K::chorus, {0.22, 0.6, 0.45, 0.6}},
                  {K::delay, {delayKnobFor(440), 0.7, 0.55, 0.35}}},
                 amp(0.5, 0.5, 0.55, 0.4, 0.5, 0.35, 0, 0.96)),
      factoryRig("EMPTY HALL", {{K::comp, {0.3, 0.8}}, {K::reverb, {0.45, 0.55, 0.4, 0.45, 1.0}}},
                 amp(0.4, 0.55, 0.5, 0.05, 0.3, 0.35, 0, 0.73)),
  };
}

}  // namespace

const std::vector<Rig>& Rig::factory() {
  static const std::vector<Rig> rigs = makeFactory();
  return rigs;
}

PedalConfig Rig::config(PedalKind kind) const {
  auto it = std::find_if(chain.begin(), chain.end(), [&](const PedalConfig& p) { return p.kind == kind; });
  return it != chain.end() ? *it : PedalConfig::defaults(kind);
}

std::vector<PedalKind> Rig::kindsOffBoard() const {
  std::vector<PedalKind> off;
  for (auto kind : allPedalKinds)
    if (std::none_of(chain.begin(), chain.end(), [&](const PedalConfig& p) { return p.kind == kind; }))
      off.push_back(kind);
  return off;
}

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

// ---- JSON form ----

namespace {

bool finite(double v) { return std::isfinite(v); }

bool encodable(const Rig& rig) {
  const auto& a = rig.amp;
  for (const auto& f : ampFields)
    if (!finite(a.*(f.field))) return false;
  if ((a.cabIR && !finite(*a.cabIR)) || (rig.ts && !finite(*rig.ts))) return false;
  for (const auto& pedal : rig.chain)
    if (!std::all_of(pedal.knobs.begin(), pedal.knobs.end(), finite)) return false;
  return true;
}

Json toJSON(const PedalConfig& pedal) {
  Json j = Json::object();
  j["kind"] = rawValue(pedal.kind);
  j["enabled"] = pedal.enabled;
  j["knobs"] = pedal.knobs;
  return j;
}

Json toJSON(const AmpConfig& amp) {
  Json j = Json::object();
  for (const auto& f : ampFields) j[std::string(f.key)] = amp.*(f.field);
  if (amp.cabIR) j["cabIR"] = *amp.cabIR;
  if (amp.on) j["on"] = *amp.on;
  return j;
}

// Callers check encodable() first.
Json toJSON(const Rig& rig) {
  Json j = Json::object();
  j["name"] = rig.name;
  if (rig.ts) j["ts"] = *rig.ts;
  Json chain = Json::array();
  for (const auto& pedal : rig.chain) chain.push_back(toJSON(pedal));
  j["chain"] = std::move(chain);
  j["amp"] = toJSON(rig.amp);
  return j;
}

// Bytes that are not UTF-8 cannot come from a decoded rig; a name set in code that holds them is
// written with replacement characters rather than failing the whole rig.
std::string serialise(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

[[noreturn]] void fail(const std::string& what) { throw RigDecodeError(what); }

// The deepest nesting of arrays and objects, counting stops once past the limit.
int nestingDepth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > Rig::maxJSONDepth) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

Json parse(std::string_view text) {
  if (text.size() > Rig::maxJSONBytes) fail("rig JSON is larger than 1 MiB");
  if (nestingDepth(text) > Rig::maxJSONDepth) fail("rig JSON is nested more than 64 levels deep");
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    fail(std::string("not valid JSON: ") + e.what());
  }
}

std::optional<Json> parseOrNone(std::string_view text) {
  try {
    return parse(text);
  } catch (const RigDecodeError&) {
    return std::nullopt;
  }
}

// A pedal kind is an integral number in 0...12; 2.0 counts as 2, so that a chain written by a tool
// that prints every number as a float is not lost.
std::optional<PedalKind> kindOf(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double v = value.get<double>();
  if (v != std::trunc(v) || v < 0 || v >= pedalKindCount) return std::nullopt;
  return pedalKindFromRaw(static_cast<int>(v));
}

const Json& required(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) fail(std::string("missing key \"") + key + "\"");
  return *it;
}

// An optional key that is missing or null reads as absent.
const Json* optionalKey(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

double number(const Json& value, const char* key) {
  if (!value.is_number()) fail(std::string("\"") + key + "\" is not a number");
  return value.get<double>();
}

bool boolean(const Json& value, const char* key) {
  if (!value.is_boolean()) fail(std::string("\"") + key + "\" is not a boolean");
  return value.get<bool>();
}

void requireObject(const Json& value, const char* what) {
  if (!value.is_object()) fail(std::string(what) + " is not an object");
}

PedalConfig pedalFromJSON(const Json& j) {
  requireObject(j, "a pedal");
  auto kind = kindOf(required(j, "kind"));
  if (!kind) fail("\"kind\" is not a pedal kind 0...12");
  const bool enabled = boolean(required(j, "enabled"), "enabled");
  const Json& knobsJSON = required(j, "knobs");
  if (!knobsJSON.is_array()) fail("\"knobs\" is not an array");
  std::vector<double> knobs;
  knobs.reserve(knobsJSON.size());
  for (const auto& knob : knobsJSON) knobs.push_back(number(knob, "knobs"));
  return PedalConfig{*kind, enabled, std::move(knobs)};
}

AmpConfig ampFromJSON(const Json& j) {
  requireObject(j, "\"amp\"");
  AmpConfig amp;
  for (const auto& f : ampFields) {
    const std::string key(f.key);
    amp.*(f.field) = number(required(j, key.c_str()), key.c_str());
  }
  if (const Json* cab = optionalKey(j, "cabIR")) amp.cabIR = number(*cab, "cabIR");
  if (const Json* on = optionalKey(j, "on")) amp.on = boolean(*on, "on");
  return amp;
}

Rig rigFromJSON(const Json& j) {
  requireObject(j, "a rig");
  const Json& name = required(j, "name");
  if (!name.is_string()) fail("\"name\" is not a string");
  std::optional<double> ts;
  if (const Json* t = optionalKey(j, "ts")) ts = number(*t, "ts");
  const Json& chainJSON = required(j, "chain");
  if (!chainJSON.is_array()) fail("\"chain\" is not an array");
  std::vector<PedalConfig> chain;
  chain.reserve(chainJSON.size());
  for (const auto& pedal : chainJSON) chain.push_back(pedalFromJSON(pedal));
  AmpConfig amp = ampFromJSON(required(j, "amp"));
  return Rig(name.get<std::string>(), ts, std::move(chain), amp);
}

std::optional<Rig> tryRigFromJSON(const Json& j) {
  try {
    return rigFromJSON(j);
  } catch (const RigDecodeError&) {
    return std::nullopt;
  }
}

std::vector<std::string> sortedKeys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  std::sort(keys.begin(), keys.end());  // byte order of UTF-8 is code-point order
  return keys;
}

// Steps after the strict decode has failed: merge the incoming object over the base, then, when
// that still does not decode, take the incoming keys one by one (and inside a failing object, its
// keys one by one), keeping each that leaves a valid rig.
std::optional<Rig> repair(const Json& incomingValue, const Rig& base) {
  if (!incomingValue.is_object() || !encodable(base)) return std::nullopt;
  const Json baseObject = toJSON(base);
  Json incoming = incomingValue;
  Rig::dropUnknownKinds(incoming);

  if (auto rig = tryRigFromJSON(Rig::mergeJSON(baseObject, incoming))) return rig;

  Json working = baseObject;
  for (const auto& key : sortedKeys(incoming)) {
    const Json& value = incoming[key];
    auto existing = working.find(key);
    const bool bothObjects = existing != working.end() && existing->is_object() && value.is_object();

    Json trial = working;
    trial[key] = bothObjects ? Rig::mergeJSON(*existing, value) : value;
    if (tryRigFromJSON(trial)) {
      working = std::move(trial);
      continue;
    }
    if (!bothObjects) continue;  // the base's value stays

    Json inner = *existing;
    for (const auto& innerKey : sortedKeys(value)) {
      Json innerTrial = inner;
      innerTrial[innerKey] = value[innerKey];
      Json outerTrial = working;
      outerTrial[key] = innerTrial;
      if (tryRigFromJSON(outerTrial)) inner = std::move(innerTrial);
    }
    working[key] = std::move(inner);
  }
  return tryRigFromJSON(working);
}

std::optional<Rig> decodeValueLeniently(const Json& value, const Rig& base) {
  if (auto rig = tryRigFromJSON(value)) return rig;
  return repair(value, base);
}

}  // namespace

std::optional<std::string> Rig::encode() const {
  if (!encodable(*this)) return std::nullopt;
  return serialise(toJSON(*this));
}

std::optional<std::string> Rig::encodeArray(const std::vector<Rig>& rigs) {
  Json list = Json::array();
  for (const auto& rig : rigs) {
    if (!encodable(rig)) return std::nullopt;
    list.push_back(toJSON(rig));
  }
  return serialise(list);
}

Rig Rig::decode(std::string_view json) { return rigFromJSON(parse(json)); }

std::vector<Rig> Rig::decodeArray(std::string_view json) {
  const Json list = parse(json);
  if (!list.is_array()) fail("a rig list is not an array");
  std::vector<Rig> rigs;
  rigs.reserve(list.size());
  for (const auto& rig : list) rigs.push_back(rigFromJSON(rig));
  return rigs;
}

std::optional<Rig> Rig::decodeLeniently(std::string_view json, const Rig& base) {
  auto parsed = parseOrNone(json);
  if (!parsed) return std::nullopt;
  return decodeValueLeniently(*parsed, base);
}

std::optional<std::vector<Rig>> Rig::decodeArrayLeniently(std::string_view json, const Rig& base) {
  auto parsed = parseOrNone(json);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  // Each element reads as a document of its own would; a list that decodes strictly therefore
  // comes out whole and unchanged.
  std::vector<Rig> rigs;
  for (const auto& element : *parsed) {
    if (!element.is_object()) continue;  // arrays, numbers, strings… never make a rig
    if (auto rig = decodeValueLeniently(element, base)) rigs.push_back(std::move(*rig));
  }
  return rigs;
}

void Rig::dropUnknownKinds(Json& object) {
  if (!object.is_object()) return;
  auto chain = object.find("chain");
  if (chain == object.end() || !chain->is_array()) return;
  Json kept = Json::array();
  for (auto& pedal : *chain) {
    if (!pedal.is_object()) continue;
    auto kind = pedal.find("kind");
    if (kind != pedal.end() && kindOf(*kind)) kept.push_back(std::move(pedal));
  }
  *chain = std::move(kept);
}

Json Rig::mergeJSON(const Json& base, const Json& overlay) {
  if (!base.is_object() || !overlay.is_object()) return overlay;
  Json result = base;
  for (const auto& item : overlay.items()) {
    auto existing = result.find(item.key());
    if (existing != result.end() && existing->is_object() && item.value().is_object())
      *existing = mergeJSON(*existing, item.value());
    else
      result[item.key()] = item.value();
  }
  return result;
}

}  // namespace k72
